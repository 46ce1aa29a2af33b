// Huffman code tables: the tables of a request and symbol decoding.
#include "fielddecode/huffman.h"

namespace morvel {

void build_huffman_tables(HuffmanTables &tables) {
    for (int t = 0; t < 3; ++t) {
        // The spec is passed by reference to the array element itself: the builder compares
        // addresses to set the table's code, and a copy would get -1.
        build_huffman_table(kHuffmanCodeSpecs[t], tables.tables[t]);
    }
    tables.built = true;
}

void select_huffman_table(HuffmanTables &tables, int32_t coding_mode, int32_t component) {
    if (coding_mode == 0 || coding_mode == 1) tables.current = &tables.tables[huffman_code_for(coding_mode, component)];
}

uint8_t decode_symbol_reference(BitReader &reader, const HuffmanDecodeTable &table) {
    const HuffmanEntry &entry = huffman_search(table, peek_bits16(reader));
    // Peeking consumes nothing, so only the codeword's own bits go: in table 0, 010 yields 129 and
    // skips 3.
    skip_bits(reader, entry.length);
    return entry.symbol;
}

}  // namespace morvel
