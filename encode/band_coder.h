// Entropy coding of one band: the quantised coefficients as Huffman-coded
// symbols in either coding mode, the cheaper mode chosen, and the words of the
// band checked against the reader's delimiter rule.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "format/field.h"

namespace morvel::encode {

// Band codes written: 129 for mode 0, 131 for mode 1, 143 for an absent band.
inline constexpr uint8_t kBandCodeMode0 = BAND_CODE_MODE0;
inline constexpr uint8_t kBandCodeMode1 = BAND_CODE_MODE1;
inline constexpr uint8_t kBandCodeAbsent = BAND_CODE_ABSENT;

// Which coding modes the coder may use for a band.
enum class ModeChoice { kCheaper, kMode0Only, kMode1Only };

struct BandCoderOptions {
    ModeChoice modes = ModeChoice::kCheaper;
    // Mode 1 may close a band whose tail is all zeros with the end-of-band
    // symbol where that is shorter than coding the zeros; the decoder then
    // sets the rest of the band to zero.
    bool end_of_band = true;
    // Off only in tests: write the cheapest symbols even when the band's words
    // would contain a false delimiter.
    bool avoid_false_delimiters = true;
    // The word the reader takes for a delimiter when another word follows it.
    // With the three code tables no run of symbols holds more than 31
    // consecutive one bits, so a band's words never equal it; the check is a
    // safeguard, and tests set other patterns to exercise the re-coding.
    uint32_t delimiter = DELIMITER_WORD;
};

// One coded band: header word(s), symbols and zero padding to the word
// boundary; no delimiter.
struct CodedBand {
    uint8_t band_code = kBandCodeAbsent;
    uint16_t bin_width = 0;
    std::vector<uint32_t> words;
    uint64_t data_bits = 0;  // symbol and extra bits, without header and padding
    int recodings = 0;       // codings tried and refused for a false delimiter
};

// The room the coder works in, kept by its owner from one band to the next:
// what it holds between calls means nothing.
struct BandCoderScratch {
    std::vector<int32_t> position;  // the nonzero values of a band that holds zeros
    std::vector<int16_t> value;
    std::vector<uint32_t> entry_code, entry_length;  // each value's string with its run's
    std::vector<uint32_t> words;                     // the packer's
};

// Codes `count` quantised coefficients of a band of component `component`
// (0 Y, 1 U, 2 V) with bin width `bin_width` (1/256 units). A band of zeros, or
// a bin width of 0, is written absent. Returns false only when no coding that
// the options allow can carry the values (a mode-1-only band with a magnitude
// above 8736) or none avoids a false delimiter; the band is then absent.
// For a band on its own, in room of the call's own.
bool code_band(const int16_t *q, int32_t count, int component, uint16_t bin_width, const BandCoderOptions &options,
               CodedBand &out);

// A band's values as the coder takes them from the quantiser: every
// coefficient is zero but those at position[i] (ascending), which hold
// value[i]; entries of value 0 are zeros too.
struct SparseBand {
    int32_t count = 0;
    const int32_t *position = nullptr;
    const int16_t *value = nullptr;
    size_t entries = 0;
    // Set where every entry is known to be nonzero (the quantiser's scan, the
    // decisions' values kept): the coder then need not look for zeros.
    bool nonzero = false;
};

// Bits of the symbols that code the band with the table (0 to 2), as the
// coder writes them without splits; kNoCoding and more when its mode cannot
// carry a value.
int64_t sparse_band_bits(const SparseBand &band, int table, bool end_of_band, BandCoderScratch &scratch);
// The same for two tables in one pass.
void sparse_band_bits(const SparseBand &band, const int tables[2], bool end_of_band, BandCoderScratch &scratch,
                      int64_t bits[2]);

// One way to code a band: a mode and the values for it.
struct BandChoice {
    int mode = 0;
    SparseBand values;
};

// Codes the band in the first of the choices whose mode carries its values
// and whose words are, or with zero runs split can be made, free of false
// delimiters. A choice of zeros, or a bin width of 0, writes the band absent.
// False, with the band absent, when no choice can be coded.
bool code_band_choices(const BandChoice *choices, int count, int component, uint16_t bin_width,
                       const BandCoderOptions &options, BandCoderScratch &scratch, CodedBand &out);

// The plain reference of code_band: the symbols of both modes listed
// (tokenized), the fewer bits packed with the field writer. code_band packs
// the same words straight from the values' costs.
bool code_band_ref(const int16_t *q, int32_t count, int component, uint16_t bin_width, const BandCoderOptions &options,
                   CodedBand &out);

// code_band for values in sparse form.
bool code_sparse_band(const SparseBand &band, int component, uint16_t bin_width, const BandCoderOptions &options,
                      BandCoderScratch &scratch, CodedBand &out);

// Whether words (a band's words, followed in the field by a delimiter) hold a
// word that the reader would take for a delimiter: the delimiter pattern,
// with a next word that is not.
bool has_false_delimiter(const std::vector<uint32_t> &words, uint32_t delimiter = DELIMITER_WORD);

}  // namespace morvel::encode
