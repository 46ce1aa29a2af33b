// The compressed field's framing, as both directions of the codec read and
// write it: delimiter words, the field header's marker and code, the band
// codes and the bin width's unit, and the order of the bands in a field.
#pragma once

#include <cstdint>

#include "format/layout.h"

namespace morvel {

inline constexpr uint32_t DELIMITER_WORD = 0xFFFFFFFFu;

// The delimiter rule, for the word at `word` (before `end`, the end of the
// field's words): a delimiter is an all-ones word that is not the field's
// last word and is not followed by another all-ones word, so that in a run of
// them only the last counts.
constexpr bool is_delimiter_at(const uint32_t *word, const uint32_t *end) {
    return word[0] == DELIMITER_WORD && word + 1 < end && word[1] != DELIMITER_WORD;
}

// Word 1 of a field: marker (bits 31-24), field code (23-16), header_value.
inline constexpr uint32_t FIELD_MARKER_AT = 0x40;  // "@"
inline constexpr uint32_t FIELD_MARKER_A = 0x41;   // "A", read like "@"
inline constexpr uint32_t FIELD_CODE = 0;
// Words of the field header: delimiter, marker word, three header words.
inline constexpr uint32_t kFieldHeaderWords = 5;

// Band codes, the first 8 bits of a band header; the codes of each pair mean
// the same.
inline constexpr uint32_t BAND_CODE_MODE0 = 129;
inline constexpr uint32_t BAND_CODE_MODE0_ALT = 130;
inline constexpr uint32_t BAND_CODE_MODE1 = 131;
inline constexpr uint32_t BAND_CODE_MODE1_ALT = 132;
inline constexpr uint32_t BAND_CODE_ABSENT = 143;
// The bin width that follows is unsigned with 8 fraction bits.
inline constexpr float kBinWidthUnit = 0.00390625f;

// The order in which the bands stand in a field: two Y bands, all 28 U and V
// bands, then the other 12 Y bands.
inline constexpr int32_t DECODE_ORDER[kBandCount] = {
    6,  9, 20, 22, 19, 23, 17, 25, 16, 26, 14, 28, 13, 29, 11, 31, 10, 32, 8,  34, 7,
    35, 5, 37, 4,  38, 2,  40, 1,  41, 0,  39, 12, 36, 15, 33, 18, 30, 21, 27, 24, 3,
};

}  // namespace morvel
