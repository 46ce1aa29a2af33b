// The field decoding loop: field header, then the 42 bands in decoding order,
// each read, scaled and placed into its plane. It strings the reading stages
// together, each through its own record; the decode path hands it those of
// its state and synthesises the planes afterwards.
#pragma once

#include <cstdint>

#include "fielddecode/bit_reader.h"
#include "fielddecode/headers.h"
#include "fielddecode/huffman.h"
#include "format/layout.h"
#include "reconstruct/planes.h"

namespace morvel {

// Where and why a field could not be read.
struct FieldResult {
    bool ok;                // field header and all 42 band headers read
    int32_t code;           // 1 on success; 103, 106 or 108 from a band header; 0 for a bad field header
    int32_t band_position;  // position in DECODE_ORDER of the failing band header; -1 for the field header
                            // and on success
    // The first position whose band data ended before its coefficients did:
    // a symbol needed bits past the delimiter or the end of the words. The
    // format decodes such a band from the bits it supplies instead (ones of
    // the delimiter, zeros past the end) without an error, so the picture is
    // damaged. -1 when every decoded band was whole.
    int32_t truncated_band_position = -1;
};

// The records one field is read with, as the decode request prepared them:
// the reader over the field's words, the tables, where the bands go and how
// many levels are left out; the field header record and the coefficients of
// one band (kBandScratchEntries) are written.
struct FieldDecoding {
    BitReader &reader;
    HuffmanTables &huffman;
    FieldHeaderRecord &header;
    int16_t *coefficients;
    const SubbandLayout &layout;
    int32_t omitted_levels;
};

// Reads the field at the reader into the planes: every band of a decoded
// level in its place, the rest of the planes untouched.
FieldResult decode_field(const FieldDecoding &field, const CoefficientPlanes &planes);

}  // namespace morvel
