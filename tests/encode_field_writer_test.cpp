// The field writer: bit packing, the header words, the symbols it chooses for
// values and runs at the limits of every escape class, and the framing of a
// field.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "encode/field_writer.h"
#include "fielddecode/bit_reader.h"
#include "fielddecode/headers.h"
#include "tests/support/bit_streams.h"

namespace morvel {

// It sits in namespace morvel so that argument-dependent lookup finds it when gtest prints a
// failed comparison. The int conversions make a byte-sized field print as a number, not as a
// character.
std::ostream &operator<<(std::ostream &os, const BandSymbol &s) {
    return os << "{" << int{s.symbol} << ", " << int{s.extra_bits} << ", " << s.extra << "}";
}

}  // namespace morvel

namespace {

using morvel::BandSymbol;
using morvel::BitReader;
using morvel::BitWriter;
using morvel::FieldWriter;
using morvel::test::reader_over;

constexpr uint32_t kOnes = morvel::DELIMITER_WORD;

TEST(BitWriter, PacksMostSignificantBitFirst) {
    BitWriter w;
    morvel::put_bits(w, 0x12, 8);
    morvel::put_bits(w, 0x3456, 16);
    morvel::put_bits(w, 0x789, 12);
    // The 36 bits so far leave 28 free in the second word, so this write ends exactly on a word
    // boundary. Were the high 0xF not masked off, it would spoil the 9 before it.
    morvel::put_bits(w, 0xF0123456, 28);  // only the low 28 bits
    morvel::put_bits(w, 0x5, 3);
    EXPECT_EQ(morvel::finished_words(w), (std::vector<uint32_t>{0x12345678, 0x90123456, 0xA0000000}));
    // Taking the finished words did not pad the writer itself: these 32 bits follow straight after
    // the pending 101, giving 0xBBD5B7DD, and the last three bits spill into 0xE0000000.
    morvel::put_bits(w, 0xDEADBEEF, 32);
    morvel::put_word(w, 7);  // pads first
    EXPECT_EQ(morvel::finished_words(w), (std::vector<uint32_t>{0x12345678, 0x90123456, 0xBBD5B7DD, 0xE0000000, 7}));
}

TEST(BitWriter, RandomWritesReadBack) {
    // The standard fixes the output of mt19937 for a given seed, so the check below that no
    // all-ones word came up gives the same result on every platform.
    std::mt19937 rng(3);
    BitWriter w;
    std::vector<std::pair<uint32_t, int>> written;
    for (int k = 0; k < 5000; ++k) {
        const int count = 1 + static_cast<int>(rng() % 16);
        // Masked to its width, since the reader can only give back the bits that were written.
        // With count at most 16 the shift stays in range.
        const uint32_t value = static_cast<uint32_t>(rng()) & ((1u << count) - 1);
        morvel::put_bits(w, value, count);
        written.emplace_back(value, count);
    }
    // With no all-ones word among them, no delimiter stops the reader.
    ASSERT_EQ(w.all_ones_data_words, 0);
    const std::vector<uint32_t> words = morvel::finished_words(w);
    BitReader r = reader_over(words);
    for (const auto &[value, count] : written) ASSERT_EQ(morvel::read_bits(r, count), value);
}

// Neither 16-bit write is a delimiter, but together they fill one data word with ones. The word
// written on purpose by put_word is not counted, hence 1 and not 2.
TEST(BitWriter, FlagsDataWordsThatReadAsDelimiters) {
    BitWriter w;
    morvel::put_bits(w, 0xFFFF, 16);
    morvel::put_bits(w, 0xFFFF, 16);
    morvel::put_word(w, kOnes);
    EXPECT_EQ(w.all_ones_data_words, 1);
}

TEST(FieldWriter, HeaderWords) {
    FieldWriter w;
    morvel::FieldHeaderFields fields;
    fields.marker = 'A';
    fields.header_value = 0xBEEF;
    fields.header_words[0] = 1;
    fields.header_words[1] = kOnes;
    fields.header_words[2] = 3;
    w.field_header(fields);
    // The first band follows the field header directly; each later one gets a delimiter word
    // before it. Code and width fill 24 bits, so 143 and 0x0180 give 0x8F0180, and the band's data
    // starts in the low byte, as the 101 after 0x81FFFF shows.
    w.band_header(143, 0x0180);
    w.band_header(129, 0xFFFF);
    w.bits(0x5, 3);
    w.band_header(200, 0);
    EXPECT_EQ(w.words(), (std::vector<uint32_t>{kOnes, 0x4100BEEF, 1, kOnes, 3, 0x8F018000, kOnes, 0x81FFFFA0, kOnes,
                                                0xC8000000}));
    EXPECT_EQ(w.band_position, 3);
    // The all-ones header word does not count either, because only band data is watched.
    EXPECT_EQ(w.out.all_ones_data_words, 0);

    const std::vector<uint32_t> words = w.words();
    BitReader r = reader_over(words);
    morvel::FieldHeaderRecord header{};
    ASSERT_TRUE(morvel::read_field_header(r, header));
    EXPECT_EQ(header.header_value, 0xBEEF);
    morvel::BandHeader band{};
    EXPECT_EQ(morvel::read_band_header(r, band), 1);
    // The width is in units of 1/256: 0x0180 is 384, and 384 / 256 = 1.5.
    EXPECT_EQ(band.bin_width, 1.5f);
    EXPECT_EQ(morvel::read_band_header(r, band), 1);
    EXPECT_EQ(morvel::read_bits(r, 3), 5u);
    // The writer passes code 200 through unchecked and counts it as a band; it is the reader that
    // refuses it.
    EXPECT_EQ(morvel::read_band_header(r, band), morvel::BAD_BLOCK_HEADER);
}

// The band after the second field header again has no delimiter of its own, as only the first band
// of a field does.
TEST(FieldWriter, SecondFieldRestartsTheBandCount) {
    FieldWriter w;
    w.field_header();
    w.band_header(143, 0);
    w.field_header();
    w.band_header(143, 0);
    EXPECT_EQ(w.words(),
              (std::vector<uint32_t>{kOnes, 0x40000000, 0, 0, 0, 0x8F000000, kOnes, 0x40000000, 0, 0, 0, 0x8F000000}));
}

// The order of the steps matters, because the writer works out the component from its own count of
// bands: code 131 selects table 1 at position 0 but table 2 at position 3.
TEST(FieldWriter, TablesFollowTheBandsComponentInDecodeOrder) {
    FieldWriter w;
    w.field_header();
    struct Step {
        uint32_t code;
        int table;
    };
    // Positions 0 and 1 are Y bands, 2 a V band, 3 a U band.
    const Step steps[] = {{131, 1}, {129, 0}, {132, 2}, {131, 2}, {143, -1}, {133, -1}};
    for (const Step &s : steps) {
        w.band_header(s.code, 0);
        // band_header has already moved on to the next position, hence the - 1.
        EXPECT_EQ(w.current_table, s.table) << "position " << w.band_position - 1;
    }
    EXPECT_FALSE(w.symbol(0));  // no table for a band without data
}

struct SymbolCase {
    int mode;
    std::vector<int16_t> coefficients;
    bool end_of_band;
    std::vector<BandSymbol> symbols;
};

std::vector<int16_t> zeros(int n) {
    return std::vector<int16_t>(static_cast<size_t>(n), 0);
}

std::vector<int16_t> run_then(int n, int16_t v) {
    std::vector<int16_t> c = zeros(n);
    c.push_back(v);
    return c;
}

TEST(BandSymbols, ValuesAndRunsAtTheLimitsOfEveryClass) {
    // A short value is its symbol's offset from 128 in mode 0 or from 32 in mode 1. Larger ones
    // send an escape with the distance from the start of its class, all bits inverted for
    // negatives: 251 gives 251 - 124 = 127, -251 gives 255 - 127 = 128. Runs work alike: 20 zeros
    // in mode 0 give 20 - 5 = 15. One symbol covers at most 4372 zeros in mode 0 and 65535 in mode
    // 1, and the rest goes into another. In mode 1 the end-of-band symbol 253 replaces a trailing
    // run, and is left out if the band ends in a value.
    const SymbolCase cases[] = {
        {0, {0}, false, {{252, 0, 0}}},
        {0, {1, -1, 123, -123}, false, {{129, 0, 0}, {127, 0, 0}, {251, 0, 0}, {5, 0, 0}}},
        {0, {124, -124, 251, -251}, false, {{0, 8, 0}, {0, 8, 255}, {0, 8, 127}, {0, 8, 128}}},
        {0, {252, -252, 2299, -2299}, false, {{1, 12, 0}, {1, 12, 4095}, {1, 12, 2047}, {1, 12, 2048}}},
        {0,
         {2300, -2300, 32767, -32768},
         false,
         {{128, 16, 0}, {128, 16, 0xFFFF}, {128, 16, 30467}, {128, 16, 0x88FB}}},
        {0, zeros(4), false, {{255, 0, 0}}},
        {0, zeros(5), false, {{2, 4, 0}}},
        {0, run_then(20, 1), false, {{2, 4, 15}, {129, 0, 0}}},
        {0, zeros(21), false, {{3, 8, 0}}},
        {0, zeros(276), false, {{3, 8, 255}}},
        {0, zeros(277), false, {{4, 12, 0}}},
        {0, zeros(4372), false, {{4, 12, 4095}}},
        {0, zeros(4376), true, {{4, 12, 4095}, {255, 0, 0}}},  // no end of band in mode 0
        {1, {1, -1, 32, -32}, false, {{33, 0, 0}, {31, 0, 0}, {64, 0, 0}, {0, 0, 0}}},
        {1, {33, -33, 544, -544}, false, {{255, 10, 0}, {255, 10, 0x3FF}, {255, 10, 0x1FF}, {255, 10, 0x200}}},
        {1, {545, -545, 8736, -8736}, false, {{254, 14, 0}, {254, 14, 0x3FFF}, {254, 14, 8191}, {254, 14, 8192}}},
        {1, zeros(1), false, {{65, 0, 0}}},
        {1, zeros(59), false, {{123, 0, 0}}},
        {1, zeros(60), false, {{250, 1, 0}}},
        {1, zeros(61), false, {{250, 1, 1}}},
        {1, zeros(62), false, {{249, 2, 0}}},
        {1, zeros(2105), false, {{241, 10, 1023}}},
        {1, zeros(2106), false, {{240, 14, 0}}},
        {1, zeros(18489), false, {{240, 14, 16383}}},
        {1, zeros(18490), false, {{239, 16, 0}}},
        {1, zeros(65535), false, {{239, 16, 47045}}},
        {1, zeros(65536 + 60), false, {{239, 16, 47045}, {250, 1, 1}}},
        {1, run_then(3, 5), true, {{67, 0, 0}, {37, 0, 0}}},
        {1, {5, 0, 0, 0}, true, {{37, 0, 0}, {253, 0, 0}}},
        {1, {5, 0, 0, 0}, false, {{37, 0, 0}, {67, 0, 0}}},
    };
    for (const SymbolCase &c : cases) {
        std::vector<BandSymbol> symbols;
        ASSERT_TRUE(morvel::band_symbols(c.mode, c.coefficients.data(), static_cast<int32_t>(c.coefficients.size()),
                                         c.end_of_band, symbols))
            << "mode " << c.mode << " first " << c.coefficients[0] << " size " << c.coefficients.size();
        EXPECT_EQ(symbols, c.symbols) << "mode " << c.mode << " first " << c.coefficients[0] << " size "
                                      << c.coefficients.size();
    }
}

TEST(BandSymbols, RefusesWhatTheModeCannotCode) {
    std::vector<BandSymbol> symbols;
    // 8736 is the largest magnitude mode 1 can code. The leading 0 puts the bad value second, so a
    // check of the first coefficient alone would not pass. Mode 0 takes 8737 in its 16-bit class.
    const int16_t too_large[] = {0, 8737};
    const int16_t too_small[] = {-8737};
    EXPECT_FALSE(morvel::band_symbols(1, too_large, 2, false, symbols));
    EXPECT_FALSE(morvel::band_symbols(1, too_small, 1, false, symbols));
    EXPECT_FALSE(morvel::band_symbols(2, too_small, 1, false, symbols));
    EXPECT_TRUE(morvel::band_symbols(0, too_large, 2, false, symbols));

    FieldWriter w;
    w.field_header();
    // A refused band must leave no trace: the position stays at 0 and the words are just the
    // delimiter and the four words of the field header, so a caller can still write another band
    // there.
    EXPECT_FALSE(w.band(131, 256, too_large, 2));
    EXPECT_EQ(w.band_position, 0);
    EXPECT_EQ(w.words().size(), 5u);
}

TEST(BandSymbols, CodewordsOfTheTables) {
    // Table 0 codes 127 as 00, 129 as 010, 252 as 011; table 2 codes 30 as 1000.
    BitWriter w;
    EXPECT_TRUE(morvel::put_symbol(w, morvel::huffman_encode_table(0), 127));
    EXPECT_TRUE(morvel::put_symbol(w, morvel::huffman_encode_table(0), 129));
    EXPECT_TRUE(morvel::put_symbol(w, morvel::huffman_encode_table(0), 252));
    EXPECT_TRUE(morvel::put_symbol(w, morvel::huffman_encode_table(2), 30));
    EXPECT_TRUE(morvel::put_symbol(w, morvel::huffman_encode_table(2), 239));
    // Symbol 32 would stand for the value 0, which mode 1 sends as a run starting at symbol 65.
    // The refusal comes before the words are compared, so any set bits it left behind would show.
    EXPECT_FALSE(morvel::put_symbol(w, morvel::huffman_encode_table(1), 32));  // not coded in mode 1
    // The first twelve bits are 00, 010, 011 and 1000 in the order written; the codeword of 239
    // starts after them.
    EXPECT_EQ(morvel::finished_words(w), (std::vector<uint32_t>{0b0001'0011'1000'1111'1111'1111'1110'0000u}));
}

}  // namespace
