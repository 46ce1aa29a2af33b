// Huffman decode tables of the band coefficients: the canonical tables built
// from the format's three code definitions (format/huffman_codes.h) with a
// lookup on the first bits, and symbol decoding.
#pragma once

#include <cstdint>

#include "fielddecode/bit_reader.h"
#include "format/huffman_codes.h"

namespace morvel {

struct HuffmanEntry {
    uint16_t code;   // codeword left-aligned in 16 bits
    uint8_t length;  // 1 to 16
    uint8_t symbol;
};

inline constexpr int kHuffmanLookupBits = 11;
// The codewords of 12 to 16 bits of each of the three codes cover at most 448
// look-aheads.
inline constexpr int kHuffmanLongLookupEntries = 512;

// Canonical decode table, plus the lookup derived from it for fast decoding.
struct HuffmanDecodeTable {
    uint16_t entry_count;
    HuffmanEntry entries[256];
    // Indexed by the first kHuffmanLookupBits bits of the look-ahead: the
    // codeword length (low byte; 0 when the codeword is longer) and the
    // symbol (high byte). This stage builds it and owns its format.
    uint16_t lookup[1 << kHuffmanLookupBits];
    // The same for the look-aheads from long_first on, whole (length and
    // symbol as above), for the codewords that the lookup does not settle:
    // in a canonical code the longer codewords take the top of the code
    // space. long_first is the first codeword longer than
    // kHuffmanLookupBits; look-aheads past the window take the search.
    uint16_t long_first;
    uint16_t long_lookup[kHuffmanLongLookupEntries];
    // Which of kHuffmanCodeSpecs the table was built from (-1: another
    // definition). The coefficient stage holds what the three codes do to a
    // band as data of its own, derived when the library is compiled, and
    // takes it for the tables it knows by this number.
    int16_t code;
};

// The last entry whose left-aligned code is not above the look-ahead p: the
// codeword p begins with, or the last entry for sixteen ones.
constexpr const HuffmanEntry &huffman_search(const HuffmanDecodeTable &table, uint32_t p) {
    uint32_t lo = 0, hi = table.entry_count;
    while (hi - lo > 1) {
        const uint32_t mid = (lo + hi) / 2;
        if (p < table.entries[mid].code) {
            hi = mid;
        } else {
            lo = mid;
        }
    }
    return table.entries[lo];
}

// A lookup entry: codeword length in the low byte, symbol in the high byte;
// length 0 when the first kHuffmanLookupBits bits do not settle the entry.
inline constexpr int kHuffmanLookupShift = 16 - kHuffmanLookupBits;

// The canonical code assignment, plus the lookup derived from the entries.
// Also evaluated when the library is compiled, for the coefficient stage's
// data.
constexpr void build_huffman_table(const HuffmanCodeSpec &definition, HuffmanDecodeTable &table) {
    for (HuffmanEntry &e : table.entries) e = HuffmanEntry{0, 0, 0};
    uint32_t codeword = 0;
    int i = 0;
    for (int length = 1; length <= 16; ++length) {
        for (int k = 0; k < definition.counts[length - 1] && i < 256; ++k, ++i) {
            table.entries[i].code = static_cast<uint16_t>(codeword << (16 - length));
            table.entries[i].length = static_cast<uint8_t>(length);
            table.entries[i].symbol = definition.symbols[i];
            codeword += 1;
        }
        codeword <<= 1;
    }
    table.entry_count = static_cast<uint16_t>(i);

    // An entry goes into the lookup when the search gives it for every
    // look-ahead that starts with the index bits; the search is monotonic in
    // the look-ahead, so the two ends of the range decide.
    constexpr uint32_t kRange = 1u << kHuffmanLookupShift;
    for (uint32_t v = 0; v < (1u << kHuffmanLookupBits); ++v) {
        const HuffmanEntry &first = huffman_search(table, v * kRange);
        const HuffmanEntry &last = huffman_search(table, v * kRange + kRange - 1);
        table.lookup[v] = &first == &last ? static_cast<uint16_t>(first.symbol << 8 | first.length) : 0;
    }
    table.long_first = 0xFFFF;
    for (int k = 0; k < table.entry_count; ++k) {
        if (table.entries[k].length > kHuffmanLookupBits) {
            table.long_first = table.entries[k].code;
            break;
        }
    }
    for (uint32_t k = 0; k < kHuffmanLongLookupEntries; ++k) {
        const uint32_t p = table.long_first + k;
        const HuffmanEntry &e = huffman_search(table, p);
        table.long_lookup[k] = p <= 0xFFFF ? static_cast<uint16_t>(e.symbol << 8 | e.length) : 0;
    }
    table.code = -1;
    for (int16_t t = 0; t < 3; ++t) {
        if (&definition == &kHuffmanCodeSpecs[t]) table.code = t;
    }
}

// The three decode tables of a request, and the one that the band being
// decoded selected.
struct HuffmanTables {
    HuffmanDecodeTable tables[3];
    const HuffmanDecodeTable *current;  // one of tables; null until a band selects one
    // The tables come out the same from every build: the decoder builds them
    // for its first request and keeps them.
    bool built;
};

// Builds the three tables from kHuffmanCodeSpecs and marks them built.
void build_huffman_tables(HuffmanTables &tables);

// Mode 0 selects table 0, mode 1 table 1 for Y and table 2 for U and V; any
// other mode leaves the selection as it is.
void select_huffman_table(HuffmanTables &tables, int32_t coding_mode, int32_t component);

// The codeword that the 16-bit look-ahead p begins with: its length in the
// low byte, its symbol in the high byte.
inline uint32_t lookup_codeword(const HuffmanDecodeTable &table, uint32_t p) {
    const uint32_t hit = table.lookup[p >> kHuffmanLookupShift];
    if (hit & 0xFF) return hit;
    const uint32_t k = p - table.long_first;
    if (k < kHuffmanLongLookupEntries) return table.long_lookup[k];
    const HuffmanEntry &entry = huffman_search(table, p);
    return static_cast<uint32_t>(entry.symbol) << 8 | entry.length;
}

// Decodes one symbol: the lookup, and the search for longer codewords.
inline uint8_t decode_symbol(BitReader &reader, const HuffmanDecodeTable &table) {
    const uint32_t hit = lookup_codeword(table, peek_bits16(reader));
    skip_bits(reader, static_cast<int32_t>(hit & 0xFF));
    return static_cast<uint8_t>(hit >> 8);
}

// The same by the search alone: the reference the lookup agrees with.
uint8_t decode_symbol_reference(BitReader &reader, const HuffmanDecodeTable &table);

}  // namespace morvel
