// Block summaries read for one channel, checked against the summary layouts
// written down here and the channel-bit rule.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "tests/support/module.h"
#include "tests/support/record_bytes.h"

namespace {

using morvel::test::be16_at;
using morvel::test::be32_at;
using morvel::test::Bits;
using morvel::test::bits_at;

// A mask the form does not have: reads as 0.
constexpr Bits kNoMask{0, 0, 0, 0, 0};

// What happens to byte 18 of an info record: it takes the top two bits of summary byte 28, is set
// to 0, or keeps what the caller's buffer held.
enum class TopBits { from_byte_28, zero, untouched };

// Where one form keeps its fields in a 32-byte summary. The channels member is the number of bits
// in a mask, and a channel at or above it belongs to no mask.
struct MiniLayout {
    Bits word_3;
    Bits masks[5];  // mask_1 to mask_5
    unsigned channels;
    TopBits top_bits;
};

// mask_2 to mask_5 in mask_flags: note mask_3 and mask_4.
constexpr uint8_t kMaskFlags[5] = {0, 0x01, 0x04, 0x02, 0x08};

// Indexed by form, so the row order matters. Form 0 has a 16-bit word_3 at 16 where the others
// have 32 bits from 14. Form 2 has 32-bit masks at 20, 24 and 28; the last covers byte 28, which
// forms 0 and 1 use for the top bits. Form 3 differs from form 1 only in the top bits.
const MiniLayout kMiniLayouts[] = {
    {be16_at(16), {be16_at(18), be16_at(20), be16_at(22), be16_at(24), be16_at(26)}, 16, TopBits::from_byte_28},
    {be32_at(14), {be16_at(18), be16_at(20), be16_at(22), be16_at(24), be16_at(26)}, 16, TopBits::from_byte_28},
    {be32_at(14), {be32_at(20), be32_at(24), kNoMask, kNoMask, be32_at(28)}, 32, TopBits::untouched},
    {be32_at(14), {be16_at(18), be16_at(20), be16_at(22), be16_at(24), be16_at(26)}, 16, TopBits::zero},
};

// What the table says the info records are, over a copy of their prefill.
std::vector<uint8_t> tabled_infos(const std::vector<uint8_t> &records, int form, uint32_t channel,
                                  std::vector<uint8_t> infos) {
    const MiniLayout &layout = kMiniLayouts[form];
    // Only the low byte of the channel counts: 259 is 0x103 and selects channel 3.
    const unsigned ch = channel & 0xFF;
    // The infos vector comes in by value holding the prefill, so whatever the loop does not write,
    // such as byte 19 and the spare record, is expected unchanged.
    for (std::size_t r = 0; r < records.size() / 32; ++r) {
        const uint8_t *record = records.data() + 32 * r;
        uint8_t *info = infos.data() + 20 * r;
        for (int w = 0; w < 3; ++w)
            morvel::test::put_native(info, 4 * w, 4, morvel::test::read_bits(record, be32_at(4 * w)));
        morvel::test::put_native(info, 12, 4, morvel::test::read_bits(record, layout.word_3));
        uint8_t flags = 0;
        // The channel test comes before the shift and short-circuits it, since shifting a 32-bit
        // value by 32 or more is undefined. Starting at 1 leaves out mask_1, which has a byte of
        // its own.
        for (int m = 1; m < 5; ++m)
            if (ch < layout.channels && (morvel::test::read_bits(record, layout.masks[m]) >> ch & 1)) flags |= kMaskFlags[m];
        // The shift binds tighter than the &, so this is bit ch of mask_1, counted from the least
        // significant bit, stored as 0 or 1.
        info[16] = ch < layout.channels ? (morvel::test::read_bits(record, layout.masks[0]) >> ch & 1) : 0;
        info[17] = flags;
        // Form 2 matches neither branch and so keeps the prefill in byte 18.
        if (layout.top_bits == TopBits::from_byte_28)
            info[18] = static_cast<uint8_t>(morvel::test::read_bits(record, bits_at(28, 6, 2, 6)));
        else if (layout.top_bits == TopBits::zero)
            info[18] = 0;
    }
    return infos;
}

// Reads `records` from a buffer of exactly their size into info records
// followed by one spare, all pre-filled with noise, and compares with the table.
void expect_infos_as_table_says(const std::vector<uint8_t> &records, int form, uint32_t channel,
                                std::mt19937 &rng) {
    const int count = static_cast<int>(records.size() / 32);
    // Noise instead of a fixed fill makes it unlikely that a stray write matches what was there.
    // The whole buffer is compared, spare record included.
    const std::vector<uint8_t> prefill = morvel::test::random_bytes(rng, 20 * (count + 1));
    std::vector<uint8_t> out = prefill;
    EXPECT_EQ(MORVEL_EXPORTED(read_mini_header)(records.data(), reinterpret_cast<MiniHeaderInfo *>(out.data()),
                                                count, channel),
              0);
    EXPECT_EQ(out, tabled_infos(records, form, channel, prefill))
        << "form " << form << ", channel " << channel << ", " << count << " records";
}

TEST(ReadMiniHeader, RandomSummariesOfEveryFormGiveTheTabledRecords) {
    std::mt19937 rng(0x4D494E49);
    for (int form = 0; form <= 3; ++form)
        for (int i = 0; i < 300; ++i) {
            const int count = 1 + static_cast<int>(rng() % 6);
            // Later records' version bytes play no part.
            std::vector<uint8_t> records = morvel::test::random_bytes(rng, 32 * count);
            records[13] = morvel::test::random_version_of_form(rng, form);
            // Odd rounds draw from 0 to 39 and so often land near the limits 16 and 32. Even
            // rounds cover the full byte, where most channels are in no mask.
            const uint32_t low = i % 2 ? rng() % 40 : rng() % 256;
            // Random upper 24 bits check that they have no effect on the channel chosen.
            const uint32_t channel = (static_cast<uint32_t>(rng()) & ~0xFFu) | low;
            expect_infos_as_table_says(records, form, channel, rng);
            // The helper only records failures, so this stops at the first bad case and avoids
            // hundreds of similar reports.
            if (HasFailure()) return;
        }
}

// A form-3 summary with one mask set to the bits given.
std::vector<uint8_t> form_3_summary(int mask, uint16_t bits) {
    // Masks are numbered from 0 here and stored high byte first from byte 18. Mask 2 with bits
    // 0x0008 puts 0 in byte 22 and 8 in byte 23. Version 48 is 0x30, the lowest of form 3.
    std::vector<uint8_t> record(32, 0);
    record[13] = 48;
    record[18 + 2 * mask] = static_cast<uint8_t>(bits >> 8);
    record[19 + 2 * mask] = static_cast<uint8_t>(bits);
    return record;
}

// Reads the first summary only, so records must hold at least 32 bytes. The fill remains in
// whatever the call leaves unwritten, which lets tests recognise untouched members.
MiniHeaderInfo read_one(const std::vector<uint8_t> &records, uint32_t channel, uint8_t fill = 0xEE) {
    MiniHeaderInfo info;
    std::memset(&info, fill, sizeof info);
    MORVEL_EXPORTED(read_mini_header)(records.data(), &info, 1, channel);
    return info;
}

TEST(ReadMiniHeader, MasksThreeAndFourGiveTheFlagsInReversedOrder) {
    struct Case {
        int mask;  // 0 for mask_1
        uint8_t in_mask_1, mask_flags;
    };
    // The index counts from 0, so rows 2 and 3 are mask_3 and mask_4, and they give 0x04 and 0x02
    // where a plain 1 << (mask - 1) would give 0x02 and 0x04.
    const Case cases[] = {{0, 1, 0}, {1, 0, 0x01}, {2, 0, 0x04}, {3, 0, 0x02}, {4, 0, 0x08}};
    for (const Case &c : cases) {
        // All three channels have the low byte 3, and bit 3 is the one set by 0x0008.
        for (uint32_t channel : {3u, 259u, 0xFFFFFF03u}) {
            const MiniHeaderInfo info = read_one(form_3_summary(c.mask, 0x0008), channel);
            EXPECT_EQ(info.in_mask_1, c.in_mask_1) << "mask_" << c.mask + 1 << ", channel " << channel;
            EXPECT_EQ(info.mask_flags, c.mask_flags) << "mask_" << c.mask + 1 << ", channel " << channel;
        }
        // The neighbouring channel has no bit set in the mask, so neither member may be set.
        const MiniHeaderInfo other = read_one(form_3_summary(c.mask, 0x0008), 4);
        EXPECT_EQ(other.in_mask_1, 0);
        EXPECT_EQ(other.mask_flags, 0);
    }
}

TEST(ReadMiniHeader, TopBitsByFormWithByteNineteenLeftAlone) {
    struct Case {
        uint8_t version;
        uint8_t byte_28;
        uint8_t top_bits;  // 0xEE: left as the host filled it
    };
    // Version 100 is 0x64, whose nibble 6 falls back to form 0; its 0x3F has both top bits clear.
    // Versions 32 and 48 get 0xFF in byte 28 to show that form 2 leaves the member alone and form
    // 3 writes 0 whatever the byte holds.
    const Case cases[] = {{0, 0xFF, 0xC0}, {10, 0x7F, 0x40}, {16, 0xBF, 0x80}, {100, 0x3F, 0x00},
                          {32, 0xFF, 0xEE}, {48, 0xFF, 0x00}};
    for (const Case &c : cases) {
        std::vector<uint8_t> record(32, 0);
        record[13] = c.version;
        record[28] = c.byte_28;
        const MiniHeaderInfo info = read_one(record, 0);
        EXPECT_EQ(info.top_bits, c.top_bits) << "version " << int{c.version};
        EXPECT_EQ(info.reserved_19, 0xEE) << "version " << int{c.version};
    }
}

TEST(ReadMiniHeader, ChannelsBeyondTheirFormsTableAreInNoMask) {
    // With every mask bit set, a zero can only come from the channel limit.
    std::vector<uint8_t> narrow(32, 0xFF);
    narrow[13] = 0;
    std::vector<uint8_t> wide(32, 0xFF);
    wide[13] = 32;
    struct Case {
        const std::vector<uint8_t> *record;
        uint32_t channel;
        uint8_t in_mask_1, mask_flags;
    };
    // The narrow record has all four flags, 0x0F. The wide one has only 0x01 for mask_2 and 0x08
    // for mask_5, which make 0x09, because form 2 has no mask_3 or mask_4.
    const Case cases[] = {{&narrow, 15, 1, 0x0F}, {&narrow, 16, 0, 0},    {&narrow, 31, 0, 0}, {&narrow, 255, 0, 0},
                          {&wide, 16, 1, 0x09},   {&wide, 31, 1, 0x09},   {&wide, 32, 0, 0},   {&wide, 255, 0, 0}};
    for (const Case &c : cases) {
        const MiniHeaderInfo info = read_one(*c.record, c.channel);
        EXPECT_EQ(info.in_mask_1, c.in_mask_1) << "version " << int{(*c.record)[13]} << ", channel " << c.channel;
        EXPECT_EQ(info.mask_flags, c.mask_flags) << "version " << int{(*c.record)[13]} << ", channel " << c.channel;
    }
    // The top bits do not depend on the channel.
    EXPECT_EQ(read_one(narrow, 200).top_bits, 0xC0);
}

TEST(ReadMiniHeader, EveryRecordIsReadInTheFirstRecordsForm) {
    std::mt19937 rng(21);
    std::vector<uint8_t> records = morvel::test::random_bytes(rng, 3 * 32);
    records[13] = 50;       // form 3
    records[32 + 13] = 32;  // would be form 2
    records[64 + 13] = 0;   // would be form 0
    for (uint32_t channel : {0u, 5u, 15u}) expect_infos_as_table_says(records, 3, channel, rng);
    // Only the first version changes, and all three records must now be read as form 2. Channels
    // 20 and 31 exist only in its 32-bit masks.
    records[13] = 40;
    for (uint32_t channel : {0u, 20u, 31u}) expect_infos_as_table_says(records, 2, channel, rng);
}

TEST(ReadMiniHeader, FormFourMarkerIsNotConsulted) {
    std::mt19937 rng(22);
    // The same bytes as a block header: read_mini_header takes its version's
    // form, get_field_offsets the marker's.
    struct Case {
        uint8_t version;
        int form;
    };
    // Where masks are 16 bits wide, the marker bytes 0x24 0x40 are simply mask_4, 0x2440, with
    // bits 13, 10 and 6 set. Channels 6, 10 and 13 are in it and channel 2 is not.
    for (const Case c : {Case{0, 0}, Case{20, 1}, Case{40, 2}, Case{50, 3}}) {
        std::vector<uint8_t> header = morvel::test::random_block_header(rng, 4);
        header[13] = c.version;
        header[409] = 1;
        header[33] = 0;
        header[284] = 0;
        const std::vector<uint8_t> summary(header.begin(), header.begin() + 32);
        for (uint32_t channel : {2u, 6u, 10u, 13u}) expect_infos_as_table_says(summary, c.form, channel, rng);
        uint32_t low = 0, high = 0xDEADBEEF;
        uint8_t code = 0, flag = 0;
        MORVEL_EXPORTED(get_field_offsets)(header.data(), &low, &code, &high, &flag);
        // The expected value is the big-endian pair at bytes 412 and 413, the same for each
        // version tried. It fits in 16 bits, so the initial 0xDEADBEEF cannot match it if nothing
        // is stored.
        EXPECT_EQ(high, (uint32_t{header[412]} << 8) | header[413]) << "version " << int{c.version};
    }
}

TEST(ReadMiniHeader, CountOfZeroOrLessReadsAndWritesNothing) {
    // The null source makes any read of a summary likely to crash, and the filled record shows any
    // write.
    for (int32_t count : {0, -1, INT32_MIN}) {
        MiniHeaderInfo info;
        std::memset(&info, 0xEE, sizeof info);
        EXPECT_EQ(MORVEL_EXPORTED(read_mini_header)(nullptr, &info, count, 0), 0);
        const uint8_t *bytes = reinterpret_cast<const uint8_t *>(&info);
        for (std::size_t i = 0; i < sizeof info; ++i) EXPECT_EQ(bytes[i], 0xEE);
    }
}

}  // namespace
