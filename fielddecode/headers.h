// Field and band headers: the framing of a compressed field and the result
// codes of its readers.
#pragma once

#include <cstdint>

#include "fielddecode/bit_reader.h"

namespace morvel {

// What the field header delivers.
struct FieldHeaderRecord {
    uint32_t header_words[3];
    uint16_t header_value;
};

// Results of the field decoding. Only 103, 106 and 108 are produced; the
// others complete the numbering the format defines.
inline constexpr int32_t BAND_HEADER_OK = 1;
inline constexpr int32_t HUFFMAN_ERROR = 101;
inline constexpr int32_t UNEXPECTED_DELIMITER = 102;
inline constexpr int32_t MISSING_DELIMITER = 103;
inline constexpr int32_t EOS_ERROR = 104;
inline constexpr int32_t ZERO_BLOCK = 105;
inline constexpr int32_t UNEXPECTED_EOF = 106;
inline constexpr int32_t MODELLER_ERROR = 107;
inline constexpr int32_t BAD_BLOCK_HEADER = 108;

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

struct BandHeader {
    int32_t coding_mode;  // 0 or 1; meaningless when absent
    float bin_width;
    bool absent;  // band code 143: all coefficients zero
};

// Reads the field header at the reader. On success the reader stands on the
// first band header, word 5, with no bits held and band_count 0.
bool read_field_header(BitReader &reader, FieldHeaderRecord &header);

// BAND_HEADER_OK, MISSING_DELIMITER, UNEXPECTED_EOF or BAD_BLOCK_HEADER. On
// success the reader holds the last 8 bits of the header word, where the
// band's data begins.
int32_t read_band_header(BitReader &reader, BandHeader &band_header);

}  // namespace morvel
