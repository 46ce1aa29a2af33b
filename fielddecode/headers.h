// Field and band headers: their readers, what they deliver, and the result
// codes of the field decoding. The framing they read is the format's
// (format/field.h).
#pragma once

#include <cstdint>

#include "fielddecode/bit_reader.h"
#include "format/field.h"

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
