// Block headers of the five forms read into BlockInfo records, checked against
// the record layout written down here as a table of offsets.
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
using morvel::test::byte_at;

// A field takes its value from header bits, gets a fixed value whatever the header holds, or is
// left alone by the reader, in which case the old bytes of the record must survive.
enum class From { header, constant, nothing };

// The from member decides which of the other two counts: bits for header, constant for constant,
// neither for nothing.
struct Source {
    From from;
    Bits bits;
    uint32_t constant;
};

constexpr Source in(Bits bits) { return {From::header, bits, 0}; }
constexpr Source fixed(uint32_t value) { return {From::constant, {}, value}; }
constexpr Source untouched{From::nothing, {}, 0};

struct BlockInfoField {
    const char *name;
    int offset;
    int size;
    Source forms_0_and_1, form_2, form_3, form_4;

    // Forms 0 and 1 go through the default branch. A new form needs its own case here as well as a
    // column, or it would be compared with the layout of form 0.
    const Source &source(int form) const {
        switch (form) {
            case 2: return form_2;
            case 3: return form_3;
            case 4: return form_4;
            default: return forms_0_and_1;
        }
    }
};

// The rows tile bytes 0 to 47 of the record without gap or overlap, so going through them row by
// row covers that whole stretch. The numbers inside in(...) are header positions: bits_at(285, 6,
// 2) is the top two bits of byte 285. A source narrower than its field, such as byte_at(27) for
// the four bytes of mask_1, is zero-extended. An untouched entry differs from fixed(0): the first
// keeps the old bytes, the second overwrites them.
const BlockInfoField kBlockInfoLayout[] = {
    // name, offset, size: forms 0 and 1, form 2, form 3, form 4
    {"word_0", 0, 4, in(be32_at(0)), in(be32_at(0)), in(be32_at(0)), in(be32_at(0))},
    {"word_1", 4, 4, in(be32_at(4)), in(be32_at(4)), in(be32_at(4)), in(be32_at(4))},
    {"word_2", 8, 4, in(be32_at(8)), in(be32_at(8)), in(be32_at(8)), in(be32_at(8))},
    {"mask_1", 12, 4, in(be16_at(18)), in(be32_at(20)), in(be16_at(18)), in(byte_at(27))},
    {"mask_2", 16, 4, in(be16_at(20)), in(be32_at(24)), in(be16_at(20)), in(byte_at(28))},
    {"mask_5", 20, 4, in(be16_at(26)), in(be32_at(28)), in(be16_at(26)), in(byte_at(29))},
    {"form_code", 24, 4, fixed(0), fixed(2), fixed(0), fixed(0)},
    {"state_bits", 28, 1, in(bits_at(285, 6, 2)), in(bits_at(18, 7, 1)), fixed(0), in(bits_at(26, 7, 1))},
    {"number_a", 29, 1, in(bits_at(285, 0, 5)), in(byte_at(34)), fixed(0), in(byte_at(410))},
    {"number_b", 30, 1, in(bits_at(286, 3, 5)), in(byte_at(35)), fixed(0), in(byte_at(411))},
    {"flag", 31, 1, in(bits_at(286, 2, 1)), in(bits_at(18, 4, 1)), in(bits_at(34, 7, 1)), in(bits_at(26, 5, 1))},
    {"mask_3", 32, 4, untouched, untouched, in(be16_at(22)), in(byte_at(30))},
    {"mask_4", 36, 4, untouched, untouched, in(be16_at(24)), fixed(0)},
    {"mask_6", 40, 4, untouched, untouched, in(be16_at(28)), fixed(0)},
    {"mask_7", 44, 4, untouched, untouched, in(be16_at(30)), fixed(0)},
};

// The bytes each form reads, up to its last one.
constexpr std::size_t kBytesRead[] = {287, 287, 36, 35, 412};

// Reads the first bytes of header that its form reads, from a buffer of
// exactly that size, into a record pre-filled with noise, and compares every
// byte with the table's reading.
void expect_block_info_as_table_says(const std::vector<uint8_t> &header, int form, std::mt19937 &rng) {
    // Each length is the highest byte in the form's column plus one: form 3 ends with a bit of
    // byte 34, hence 35. The header passed in must be at least that long, because the iterator
    // range is not checked.
    const std::vector<uint8_t> exact(header.begin(), header.begin() + kBytesRead[form]);
    const std::vector<uint8_t> prefill = morvel::test::random_bytes(rng, sizeof(BlockInfo));
    std::vector<uint8_t> out = prefill;
    EXPECT_EQ(MORVEL_EXPORTED(read_block_info)(exact.data(), reinterpret_cast<BlockInfo *>(out.data())), 0);
    for (const BlockInfoField &field : kBlockInfoLayout) {
        const Source &source = field.source(form);
        // Starting again from the noise makes an untouched field expect its old bytes, so a reader
        // that cleared mask_3 in form 1 would show up as a mismatch.
        std::vector<uint8_t> expected = prefill;
        if (source.from != From::nothing) {
            const uint32_t value =
                source.from == From::constant ? source.constant : morvel::test::read_bits(exact.data(), source.bits);
            morvel::test::put_native(expected.data(), field.offset, field.size, value);
        }
        EXPECT_EQ(0, std::memcmp(out.data() + field.offset, expected.data() + field.offset, field.size))
            << field.name << " in form " << form << ", version byte " << int{header[13]};
    }
}

TEST(ReadBlockInfo, RandomHeadersOfEveryFormGiveTheTabledRecord) {
    std::mt19937 rng(0x424C4B31);
    for (int form = 0; form <= 4; ++form)
        for (int i = 0; i < 300; ++i) {
            expect_block_info_as_table_says(morvel::test::random_block_header(rng, form), form, rng);
            // The expectations in the helper do not end the test by themselves, so this stops the
            // loops at the first header that fails.
            if (HasFailure()) return;
        }
}

TEST(ReadBlockInfo, BoundaryVersionBytesSelectTheirForms) {
    struct Case {
        uint8_t version;
        int form;
    };
    // The version divided by 16 picks the form when it gives 1, 2 or 3, and other results give
    // form 0. So 47 is still form 2, 48 starts form 3, and 64 falls back to form 0.
    const Case cases[] = {{0, 0},  {15, 0}, {16, 1}, {31, 1}, {32, 2},  {47, 2},
                          {48, 3}, {63, 3}, {64, 0}, {128, 0}, {255, 0}};
    std::mt19937 rng(7);
    for (const Case &c : cases) {
        std::vector<uint8_t> header = morvel::test::random_block_header(rng, c.form);
        header[13] = c.version;
        expect_block_info_as_table_says(header, c.form, rng);
    }
}

TEST(ReadBlockInfo, FormFourMarkerOverridesTheVersionByte) {
    std::mt19937 rng(11);
    // Without the marker these versions would select forms 0, 1, 2, 3 and 0 in turn.
    for (uint8_t version : {0, 20, 40, 50, 200}) {
        std::vector<uint8_t> header = morvel::test::random_block_header(rng, 4);
        header[13] = version;
        expect_block_info_as_table_says(header, 4, rng);
    }
    // One bit off in the marker's second byte: the version's form again.
    std::vector<uint8_t> header = morvel::test::random_block_header(rng, 4);
    header[13] = 20;
    // The marker is 0x24, 0x40 in bytes 24 and 25, and 65 is 0x41. Version 20 then selects form 1,
    // whose 287 bytes fit within the longer form 4 header.
    header[25] = 65;
    expect_block_info_as_table_says(header, 1, rng);
}

TEST(ReadBlockInfo, FormsZeroAndOneGiveTheSameRecord) {
    std::mt19937 rng(13);
    const std::vector<uint8_t> form_1 = morvel::test::random_block_header(rng, 1);
    std::vector<uint8_t> form_0 = form_1;
    // A version of 70 lies above the range of form 3 and so means form 0. Byte 13 feeds no field
    // of the table, so changing it may not alter the record.
    form_0[13] = 70;
    BlockInfo a, b;
    // Both records need the same fill, since these forms leave mask_3, mask_4, mask_6 and mask_7
    // as they were and the comparison covers the whole struct.
    std::memset(&a, 0x5A, sizeof a);
    std::memset(&b, 0x5A, sizeof b);
    MORVEL_EXPORTED(read_block_info)(form_0.data(), &a);
    MORVEL_EXPORTED(read_block_info)(form_1.data(), &b);
    EXPECT_EQ(0, std::memcmp(&a, &b, sizeof a));
}

TEST(ReadBlockInfo, AllBitsOfTheStateBytesSplitIntoTheirFields) {
    std::vector<uint8_t> header(287, 0);
    header[13] = 16;
    // Byte 285 gives state_bits from bits 6 and 7 and number_a from bits 0 to 4; byte 286 gives
    // number_b from bits 3 to 7 and flag from bit 2. With all bits set, a wrong width or a missing
    // mask gives a value other than 3, 31, 31 and 1.
    header[285] = 0xFF;
    header[286] = 0xFF;
    BlockInfo info;
    std::memset(&info, 0xEE, sizeof info);
    MORVEL_EXPORTED(read_block_info)(header.data(), &info);
    EXPECT_EQ(info.state_bits, 3);
    EXPECT_EQ(info.number_a, 31);
    EXPECT_EQ(info.number_b, 31);
    EXPECT_EQ(info.flag, 1);
    EXPECT_EQ(info.mask_3, 0xEEEEEEEEu);
    EXPECT_EQ(info.mask_7, 0xEEEEEEEEu);
}

TEST(ReadBlockInfo, FormFourClearsTheMasksItHasNoBytesFor) {
    std::vector<uint8_t> header(412, 0xFF);
    // Byte 13 is 0xFF here, which alone would mean form 0, so these two bytes are what selects
    // form 4.
    header[24] = 0x24;
    header[25] = 0x40;
    BlockInfo info;
    std::memset(&info, 0xEE, sizeof info);
    MORVEL_EXPORTED(read_block_info)(header.data(), &info);
    // The source is a single byte, and the fill of 0xEE shows whether the upper three bytes were
    // cleared: a one-byte store would leave 0xEEEEEEFF.
    EXPECT_EQ(info.mask_1, 0xFFu);
    EXPECT_EQ(info.mask_3, 0xFFu);
    EXPECT_EQ(info.mask_4, 0u);
    EXPECT_EQ(info.mask_6, 0u);
    EXPECT_EQ(info.mask_7, 0u);
    EXPECT_EQ(info.state_bits, 1);
    EXPECT_EQ(info.flag, 1);
}

}  // namespace
