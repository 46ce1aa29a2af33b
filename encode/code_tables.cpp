// Codewords by symbol from the canonical code specifications the decoder
// builds its tables from.
#include "encode/code_tables.h"

#include "fielddecode/huffman.h"

namespace morvel::encode {

// Assigns codewords by counting upwards through the symbols in order, shortest lengths first, and
// keeps the three resulting tables in a static built on first use.
EncodeTable build_encode_table(const uint8_t counts[16], const uint8_t *symbols) {
    EncodeTable t{};
    uint32_t code = 0;
    int k = 0;
    for (int length = 1; length <= 16; ++length) {
        for (int i = 0; i < counts[length - 1]; ++i, ++k, ++code) {
            t.codes[symbols[k]] = static_cast<uint16_t>(code);
            t.lengths[symbols[k]] = static_cast<uint8_t>(length);
        }
        // Moving to the next length appends a zero bit. Counts of 1, 1 and 2 for lengths 1 to 3
        // give 0, 10, 110 and 111.
        code <<= 1;
    }
    return t;
}

const EncodeTable &encode_table(int table) {
    static const EncodeTable tables[3] = {
        build_encode_table(kHuffmanCodeSpecs[0].counts, kHuffmanCodeSpecs[0].symbols),
        build_encode_table(kHuffmanCodeSpecs[1].counts, kHuffmanCodeSpecs[1].symbols),
        build_encode_table(kHuffmanCodeSpecs[2].counts, kHuffmanCodeSpecs[2].symbols),
    };
    return tables[table];
}

}  // namespace morvel::encode
