// The codewords of the decoder's three Huffman tables, by symbol, for writing.
#pragma once

#include <cstdint>

namespace morvel::encode {

// Canonical codewords of one table, indexed by symbol; a symbol without a
// codeword has length 0.
struct EncodeTable {
    uint16_t codes[256];
    uint8_t lengths[256];

    uint32_t code(uint8_t symbol) const { return codes[symbol]; }
    int length(uint8_t symbol) const { return lengths[symbol]; }
};

// Builds the codewords from a code specification: the number of codewords of
// each length 1 to 16 and the symbols in codeword order.
EncodeTable build_encode_table(const uint8_t counts[16], const uint8_t *symbols);

// Table 0 (mode 0), 1 (mode 1, Y) or 2 (mode 1, U and V), built once from the
// decoder's own specifications.
const EncodeTable &encode_table(int table);

}  // namespace morvel::encode
