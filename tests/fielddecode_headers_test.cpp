// Field and band headers: what they accept, what they refuse with which code,
// and where they leave the reader.
#include <gtest/gtest.h>

#include <vector>

#include "fielddecode/bit_reader.h"
#include "fielddecode/headers.h"
#include "tests/support/bit_streams.h"

namespace {

using morvel::BandHeader;
using morvel::BitReader;
using morvel::FieldHeaderRecord;
using morvel::test::reader_over;

// The cases below need this to be 32 one bits, since 0xFFFFFFFE serves as the near miss that has
// to be refused.
constexpr uint32_t kOnes = morvel::DELIMITER_WORD;

// Five words, exactly one field header: delimiter, marker word and three plain words. A successful
// read therefore ends at word 5, and a test that wants band data appends it after these.
std::vector<uint32_t> field_start(uint32_t marker_word) {
    return {kOnes, marker_word, 0x11111111, 0x22222222, 0x33333333};
}

TEST(FieldHeader, ReadsTheValuesAndStandsOnWordFive) {
    for (const uint32_t marker : {0x40u, 0x41u}) {
        // The marker goes in the top byte and the value in the low 16 bits, so 0x41 gives
        // 0x4100BEEF. The byte between them is the field code, which stays 0 here because other
        // codes are refused below.
        std::vector<uint32_t> words = field_start(marker << 24 | 0xBEEF);
        // A sixth word gives the reader something it could load too early; the check for 0 held
        // bits shows that the header read stops short of it.
        words.push_back(0x81000000);
        BitReader r = reader_over(words);
        // A count left from an earlier field: reading the header has to put it back to 0.
        r.band_count = 9;
        FieldHeaderRecord header{};
        ASSERT_TRUE(morvel::read_field_header(r, header)) << "marker " << marker;
        EXPECT_EQ(header.header_value, 0xBEEF);
        EXPECT_EQ(header.header_words[0], 0x11111111u);
        EXPECT_EQ(header.header_words[1], 0x22222222u);
        EXPECT_EQ(header.header_words[2], 0x33333333u);
        EXPECT_EQ(morvel::reader_position(r), 5u);
        EXPECT_EQ(morvel::reader_bits_held(r), 0);
        EXPECT_EQ(r.band_count, 0);
    }
}

TEST(FieldHeader, Refusals) {
    struct Case {
        const char *what;
        std::vector<uint32_t> words;
    };
    // The cases depart from a good header in one respect at a time. With two all-ones words, the
    // second stands where the marker belongs, so the read must not skip over repeated delimiters.
    // Four words are a good start that ends one word early.
    const Case cases[] = {
        {"no words", {}},
        {"four words", {kOnes, 0x40000000, 1, 2}},
        {"word 0 no delimiter", {0xFFFFFFFE, 0x40000000, 1, 2, 3}},
        {"two all-ones words first", {kOnes, kOnes, 0x40000000, 1, 2, 3}},
        {"marker B", field_start(0x42000000)},
        {"marker 0", field_start(0x00000000)},
        {"field code 1", field_start(0x40010000)},
        {"field code 255", field_start(0x41FF0000)},
    };
    for (const Case &c : cases) {
        BitReader r = reader_over(c.words);
        FieldHeaderRecord header{};
        EXPECT_FALSE(morvel::read_field_header(r, header)) << c.what;
    }
}

// A band header word after a field header: band code, bin width, and 8 bits
// that already belong to the band.
int32_t first_band_header(uint32_t header_word, BandHeader &band) {
    // The band word becomes word 5, just where the field header leaves the reader. It needs no
    // delimiter because it is the first band of the field.
    std::vector<uint32_t> words = field_start(0x40000000);
    words.push_back(header_word);
    BitReader r = reader_over(words);
    FieldHeaderRecord header{};
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and cannot compile
    // in a function that returns int32_t.
    EXPECT_TRUE(morvel::read_field_header(r, header));
    return morvel::read_band_header(r, band);
}

TEST(BandHeader, Codes) {
    struct Case {
        uint32_t code;
        int32_t result;
        int32_t mode;
        bool absent;
    };
    // Accepted codes are 129 to 132 and 143; their direct neighbours 128, 133, 142 and 144 mark
    // the edges of what is refused.
    const Case cases[] = {
        {129, 1, 0, false},   {130, 1, 0, false},   {131, 1, 1, false},   {132, 1, 1, false},
        {143, 1, 0, true},    {133, 108, 0, false}, {128, 108, 0, false}, {0, 108, 0, false},
        {142, 108, 0, false}, {144, 108, 0, false}, {255, 108, 0, false},
    };
    for (const Case &c : cases) {
        // The -1 values differ from every expected mode and width, so a member left unwritten
        // shows up. The absent flag starts false, so only code 143 proves that it gets set.
        BandHeader band{-1, -1.0f, false};
        // Code in the top byte, bin width in the next 16 bits, last 8 bits zero: code 129 gives
        // 0x81010000, and the width 0x0100 is 256 / 256 = 1.0.
        EXPECT_EQ(first_band_header(c.code << 24 | 0x0100 << 8, band), c.result) << "code " << c.code;
        if (c.result != 1) continue;
        EXPECT_EQ(band.absent, c.absent) << "code " << c.code;
        // For an absent band the mode is left unchecked, while its bin width below still has to be
        // right.
        if (!c.absent) {
            EXPECT_EQ(band.coding_mode, c.mode) << "code " << c.code;
        }
        EXPECT_EQ(band.bin_width, 1.0f) << "code " << c.code;
    }
}

TEST(BandHeader, BinWidthIsExactWithEightFractionBits) {
    struct Case {
        uint32_t value;
        float bin_width;
    };
    // The width is the 16-bit value divided by 256: 0x0180 is 384, giving 1.5. A float holds any
    // 16-bit integer over 256 exactly, so plain equality is right. 0x8000 must give 128 and not a
    // negative number, which shows the value is unsigned.
    const Case cases[] = {{0x0180, 1.5f}, {0, 0.0f}, {1, 1.0f / 256}, {0xFFFF, 65535.0f / 256}, {0x8000, 128.0f}};
    for (const Case &c : cases) {
        BandHeader band{};
        // The 0xAB sits in the band's own 8 bits and must not leak into the width.
        ASSERT_EQ(first_band_header(143u << 24 | c.value << 8 | 0xAB, band), 1);
        EXPECT_TRUE(band.absent);
        EXPECT_EQ(band.bin_width, c.bin_width) << c.value;
    }
}

TEST(BandHeader, LeavesTheLastEightBitsForTheBand) {
    std::vector<uint32_t> words = {0x81010037};
    BitReader r = reader_over(words);
    BandHeader band{};
    ASSERT_EQ(morvel::read_band_header(r, band), 1);
    EXPECT_EQ(morvel::reader_bits_held(r), 8);
    EXPECT_EQ(morvel::read_bits(r, 8), 0x37u);
}

TEST(BandHeader, DelimiterBeforeEveryBandButTheFirst) {
    // Band data that ends in the middle of a word: the rest is padding.
    const std::vector<uint32_t> words = {0x81010000, 0x12345678, kOnes, 0x8F000000, kOnes, 0x83000000};
    BitReader r = reader_over(words);
    BandHeader band{};
    ASSERT_EQ(morvel::read_band_header(r, band), 1);
    // These two reads use up the header word and 12 bits of the next one. The 20 bits left there
    // must be dropped before the delimiter is looked for.
    morvel::read_bits(r, 8);
    morvel::read_bits(r, 12);
    ASSERT_EQ(morvel::read_band_header(r, band), 1);
    EXPECT_TRUE(band.absent);
    // The band's data ends on a word boundary: the delimiter follows at once.
    ASSERT_EQ(morvel::read_band_header(r, band), 1);
    EXPECT_EQ(band.coding_mode, 1);
    // The absent band in the middle counts too.
    EXPECT_EQ(r.band_count, 3);
    EXPECT_EQ(morvel::read_band_header(r, band), morvel::UNEXPECTED_EOF);
}

TEST(BandHeader, FramingFailures) {
    BandHeader band{};
    {
        // A delimiter where the first band header belongs: its code reads as 0.
        const std::vector<uint32_t> words = {kOnes, 0x81000000};
        BitReader r = reader_over(words);
        EXPECT_EQ(morvel::read_band_header(r, band), morvel::BAD_BLOCK_HEADER);
    }
    {
        // Data left over beyond the word where the band stopped.
        const std::vector<uint32_t> words = {0x81000000, 0x12345678, kOnes, 0x81000000};
        BitReader r = reader_over(words);
        ASSERT_EQ(morvel::read_band_header(r, band), 1);
        // The band took nothing after its header, so the delimiter is due at 0x12345678. The real
        // one a word later does not help: the reader does not search ahead for it.
        EXPECT_EQ(morvel::read_band_header(r, band), morvel::MISSING_DELIMITER);
    }
    {
        // The field ends where a header is due.
        const std::vector<uint32_t> words = {0x81000000};
        BitReader r = reader_over(words);
        ASSERT_EQ(morvel::read_band_header(r, band), 1);
        // Running out of words where the delimiter is due is reported as the end of the data, not
        // as a missing delimiter.
        EXPECT_EQ(morvel::read_band_header(r, band), morvel::UNEXPECTED_EOF);
    }
}

}  // namespace
