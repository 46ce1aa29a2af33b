// Huffman code tables of the band coefficients: the three code
// definitions, the canonical decode tables built from them with a lookup
// on the first bits, and symbol decoding.
#pragma once

#include <cstdint>

#include "fielddecode/bit_reader.h"

namespace morvel {

struct HuffmanEntry {
    uint16_t code;   // codeword left-aligned in 16 bits
    uint8_t length;  // 1 to 16
    uint8_t symbol;
};

inline constexpr int kHuffmanLookupBits = 11;

// What the codewords at the start of a look-ahead do to a band in the coding
// mode of their table: up to two direct values or short runs settled by the
// first kHuffmanLookupBits bits. `length` is the bits of both (0 when the
// first is not settled, or is an escape or the end of the band),
// `first_length` those of the first alone (= length when there is no
// second); each has a value to store (0 for a run, whose entries are zero
// already) and an index step (0 for an absent second). The coefficient stage
// (coefficients.h) builds and reads these; the table only carries them.
struct CoefficientPair {
    int16_t value[2];
    uint8_t advance[2];
    uint8_t first_length;
    uint8_t length;
};

// Canonical decode table, plus the lookups derived from it for fast decoding.
struct HuffmanDecodeTable {
    uint16_t entry_count;
    HuffmanEntry entries[256];
    // Indexed by the first kHuffmanLookupBits bits of the look-ahead: the
    // codeword length (low byte; 0 when the codeword is longer) and the
    // symbol (high byte). This stage builds it and owns its format.
    uint16_t lookup[1 << kHuffmanLookupBits];
    // The same lookup resolved to coefficient pairs in coding mode
    // steps_mode (-1: not built). The coefficient stage owns this format.
    int16_t steps_mode;
    CoefficientPair pairs[1 << kHuffmanLookupBits];
};

struct HuffmanCodeSpec {
    uint8_t counts[16];    // codewords of each length 1 to 16
    uint8_t symbols[256];  // in codeword order; the first sum(counts) are used
};

// Table 0: coding mode 0; table 1: mode 1, Y; table 2: mode 1, U and V. Each
// code leaves one 16-bit pattern, sixteen ones, without a codeword.
extern const HuffmanCodeSpec kHuffmanCodeSpecs[3];

// The canonical code assignment, plus the lookup derived from the entries.
void build_huffman_table(const HuffmanCodeSpec &definition, HuffmanDecodeTable &table);

// The three decode tables of a request, and the one that the band being
// decoded selected.
struct HuffmanTables {
    HuffmanDecodeTable tables[3];
    const HuffmanDecodeTable *current;  // one of tables; null until a band selects one
    // The tables come out the same from every build: the decoder builds them
    // for its first request and keeps them.
    bool built;
};

// Builds the three tables from kHuffmanCodeSpecs, each with its coefficient
// steps, and marks them built.
void build_huffman_tables(HuffmanTables &tables);

// Mode 0 selects table 0, mode 1 table 1 for Y and table 2 for U and V; any
// other mode leaves the selection as it is.
void select_huffman_table(HuffmanTables &tables, int32_t coding_mode, int32_t component);

// The last entry whose left-aligned code is not above the look-ahead p: the
// codeword p begins with, or the last entry for sixteen ones.
inline const HuffmanEntry &huffman_search(const HuffmanDecodeTable &table, uint32_t p) {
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

// Decodes one symbol: the lookup, and the search for longer codewords.
uint8_t decode_symbol(BitReader &reader, const HuffmanDecodeTable &table);

// The same by the search alone: the reference the lookup agrees with.
uint8_t decode_symbol_reference(BitReader &reader, const HuffmanDecodeTable &table);

// decode_symbol on either form of the reader.
inline uint32_t lookahead16(const BitReader &reader) {
    return peek_bits16(reader);
}
inline uint32_t lookahead16(const BitCursor &c) {
    return cursor_peek16(c);
}
inline void consume(BitReader &reader, int32_t n) {
    skip_bits(reader, n);
}
inline void consume(BitCursor &c, int32_t n) {
    cursor_skip(c, n);
}

template <typename Reader>
inline uint8_t lookup_decode_symbol(Reader &reader, const HuffmanDecodeTable &table) {
    const uint32_t p = lookahead16(reader);
    const uint32_t hit = table.lookup[p >> kHuffmanLookupShift];
    if (hit & 0xFF) {
        consume(reader, static_cast<int32_t>(hit & 0xFF));
        return static_cast<uint8_t>(hit >> 8);
    }
    const HuffmanEntry &entry = huffman_search(table, p);
    consume(reader, entry.length);
    return entry.symbol;
}

// The coefficient loop's decode, inline.
inline uint8_t cursor_decode_symbol(BitCursor &c, const HuffmanDecodeTable &table) {
    return lookup_decode_symbol(c, table);
}

}  // namespace morvel
