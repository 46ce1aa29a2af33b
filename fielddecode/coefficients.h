// Coefficient decoding: the decoders that turn one band's symbols, in the
// format's two alphabets (format/coding_modes.h), into signed 16-bit
// coefficients.
#pragma once

#include <cstdint>

#include "fielddecode/huffman.h"
#include "format/coding_modes.h"

namespace morvel {

// Decodes `count` coefficients of the band at the reader with the table, in
// coding mode 0 or 1. Entries that the symbols leave unwritten, because the
// band ended early (end of band, a run of 0 or a run past the end) or the mode
// is neither, are set to zero. The reader is left after the last symbol read.
void decode_band_coefficients(BitReader &reader, const HuffmanDecodeTable &table, int32_t coding_mode,
                              int16_t *coefficients, int32_t count);

// The plain decoder: symbol by symbol through the reader's own operations and
// the search, escapes found by searching their classes, zeros stored run by
// run. The reference the decoder above agrees with.
void decode_band_coefficients_ref(BitReader &reader, const HuffmanDecodeTable &table, int32_t coding_mode,
                                  int16_t *coefficients, int32_t count);

}  // namespace morvel
