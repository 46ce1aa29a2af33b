// The Huffman decode tables: the codes built from their three definitions,
// the look-ahead examples, and the lookup against the plain search.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "fielddecode/bit_reader.h"
#include "fielddecode/huffman.h"
#include "tests/support/bit_streams.h"

namespace {

using morvel::BitReader;
using morvel::HuffmanDecodeTable;
using morvel::HuffmanTables;
using morvel::test::reader_over;
using morvel::test::state_of;

// The tables live behind a pointer and stay in place, since current points into the object's own
// tables array; a copy of the object would still point into the one it came from.
std::unique_ptr<HuffmanTables> built_tables() {
    auto tables = std::make_unique<HuffmanTables>();
    morvel::build_huffman_tables(*tables);
    return tables;
}

// Words that begin with the given bits, then zeros.
std::vector<uint32_t> stream_of(const std::string &bits) {
    // The size is rounded up to whole words plus one more of zeros, so a 16-bit look-ahead after a
    // short string still finds zeros. Two bits give (2 + 31) / 32 + 1 = 2 words.
    std::vector<uint32_t> words((bits.size() + 31) / 32 + 1, 0);
    for (size_t k = 0; k < bits.size(); ++k) {
        // Bits fill each word from the top, the order in which the reader takes them: bit 0 is
        // 0x80000000 of word 0, bit 33 is 0x40000000 of word 1.
        if (bits[k] == '1') words[k / 32] |= 0x80000000u >> (k % 32);
    }
    return words;
}

TEST(HuffmanTables, HoldTheSpecifiedSymbols) {
    auto built = built_tables();
    EXPECT_EQ(built->tables[0].entry_count, 256);
    EXPECT_EQ(built->tables[1].entry_count, 138);
    EXPECT_EQ(built->tables[2].entry_count, 138);

    // The ranges add up to 32 + 91 + 12 + 3 = 138 symbols, the entry count of tables 1 and 2.
    // Symbols 32, 124 to 238, 251 and 252 are not in them.
    std::set<int> mode1;
    for (int s = 0; s <= 31; ++s) mode1.insert(s);
    for (int s = 33; s <= 123; ++s) mode1.insert(s);
    for (int s = 239; s <= 250; ++s) mode1.insert(s);
    for (int s : {253, 254, 255}) mode1.insert(s);
    for (int t = 0; t < 3; ++t) {
        const HuffmanDecodeTable &table = built->tables[t];
        std::set<int> symbols;
        for (int i = 0; i < table.entry_count; ++i) symbols.insert(table.entries[i].symbol);
        // A set drops duplicates, so equal sizes mean that no symbol has two codewords.
        EXPECT_EQ(symbols.size(), table.entry_count) << "table " << t;
        if (t > 0) {
            EXPECT_EQ(symbols, mode1) << "table " << t;
        }
        // Slots past the last entry must be zero in all three members; the OR is 0 only when each
        // of them is.
        for (int i = table.entry_count; i < 256; ++i) {
            EXPECT_EQ(table.entries[i].code | table.entries[i].length | table.entries[i].symbol, 0) << t << " " << i;
        }
    }
}

TEST(HuffmanTables, LookAheadExamples) {
    struct Case {
        int table;
        std::string bits;
        int symbol;
        int length;
    };
    // Bits shorter than 16 are continued with zeros by stream_of. In table 1 the last codeword is
    // 0xFFFE with symbol 255; sixteen ones match no codeword and fall back to that same last
    // entry. Table 2 does likewise with symbol 239, which is why 15 ones and 16 ones give the same
    // result.
    const Case cases[] = {
        {0, "00", 127, 2},
        {0, "010", 129, 3},
        {0, "011", 252, 3},
        {0, "1000", 126, 4},
        {0, "1111111111111111", 251, 16},
        {1, "00", 31, 2},
        {1, "1111111111111111", 255, 16},
        {1, "1111111111111110", 255, 16},
        {1, "1111111111111101", 254, 16},
        {2, "1000", 30, 4},  // no codewords of length 3
        {2, "01", 33, 2},
        {2, "1111111111111111", 239, 16},
        {2, "111111111111111", 239, 16},  // the one 16-bit code
    };
    auto built = built_tables();
    for (const Case &c : cases) {
        for (const bool fast : {false, true}) {
            const std::vector<uint32_t> words = stream_of(c.bits);
            BitReader r = reader_over(words);
            const HuffmanDecodeTable &table = built->tables[c.table];
            const int symbol = fast ? morvel::decode_symbol(r, table) : morvel::decode_symbol_reference(r, table);
            EXPECT_EQ(symbol, c.symbol) << "table " << c.table << " bits " << c.bits << (fast ? " fast" : "");
            // One 32-bit word is loaded and a codeword has at most 16 bits, so what is missing
            // from 32 is the length consumed: after "010" the reader holds 29 bits.
            EXPECT_EQ(32 - morvel::reader_bits_held(r), c.length) << "table " << c.table << " bits " << c.bits;
        }
    }
}

// Canonical and prefix-free: every look-ahead but sixteen ones begins with the
// codeword of the entry the search finds, and sixteen ones gives the last.
TEST(HuffmanTables, SearchFindsTheCodewordTheLookAheadBeginsWith) {
    auto built = built_tables();
    for (int t = 0; t < 3; ++t) {
        const HuffmanDecodeTable &table = built->tables[t];
        // The loop stops before 0xFFFF, which begins with no codeword and is checked by itself
        // below.
        for (uint32_t p = 0; p < 0xFFFF; ++p) {
            const morvel::HuffmanEntry &e = morvel::huffman_search(table, p);
            // Codes are stored left-aligned in 16 bits, and the mask keeps the first length bits.
            // For length 3 it is 0xE000, so look-ahead 0x5FFF in table 0 reduces to 0x4000, the
            // codeword 010.
            const uint32_t mask = 0xFFFFu << (16 - e.length) & 0xFFFF;
            ASSERT_EQ(p & mask, e.code) << "table " << t << " look-ahead " << p;
        }
        // Comparing addresses shows that the search returns the last entry itself and not one with
        // equal contents.
        EXPECT_EQ(&morvel::huffman_search(table, 0xFFFF), &table.entries[table.entry_count - 1]);
    }
}

TEST(HuffmanTables, RebuiltTheSameOverAnyEarlierContents) {
    auto fresh = built_tables();
    auto reused = std::make_unique<HuffmanTables>();
    // Filling with 0xA5 makes any byte the build leaves alone differ from the fresh tables. The
    // second build then runs over finished tables, so counts or entries that pile up would show as
    // well. Only the tables are compared, not the current pointer.
    std::memset(reused->tables, 0xA5, sizeof reused->tables);
    morvel::build_huffman_tables(*reused);
    morvel::build_huffman_tables(*reused);
    EXPECT_EQ(std::memcmp(fresh->tables, reused->tables, sizeof fresh->tables), 0);
}

TEST(HuffmanTables, SelectionByModeAndComponent) {
    auto built = built_tables();
    struct Case {
        int mode, component, table;
    };
    // Mode 0 uses table 0 for all components. Mode 1 has table 1 for component 0 and shares table
    // 2 between components 1 and 2.
    const Case cases[] = {{0, 0, 0}, {0, 1, 0}, {0, 2, 0}, {1, 0, 1}, {1, 1, 2}, {1, 2, 2}};
    for (const Case &c : cases) {
        morvel::select_huffman_table(*built, c.mode, c.component);
        EXPECT_EQ(built->current, &built->tables[c.table]) << c.mode << " " << c.component;
    }
    // Any mode other than 0 and 1 tried here ends at table 2, even for component 0.
    for (const int mode : {-1, 2, 143}) {
        morvel::select_huffman_table(*built, mode, 0);
        EXPECT_EQ(built->current, &built->tables[2]) << mode;
    }
}

// Every look-ahead, and random streams with delimiters and ends in the way:
// the lookup and the search deliver the same symbols and leave the reader in
// the same place.
TEST(HuffmanDecode, LookupAgreesWithTheSearchForEveryLookAhead) {
    auto built = built_tables();
    for (int t = 0; t < 3; ++t) {
        for (uint32_t p = 0; p <= 0xFFFF; ++p) {
            // The look-ahead is the upper half of the first word. The fixed bits after it give
            // both decoders the same data to go on with, and the state check catches one that
            // takes a bit too many.
            const std::vector<uint32_t> words = {p << 16 | 0x5A5A, 0x12345678};
            BitReader fast = reader_over(words);
            BitReader plain = fast;
            ASSERT_EQ(morvel::decode_symbol(fast, built->tables[t]),
                      morvel::decode_symbol_reference(plain, built->tables[t]))
                << "table " << t << " look-ahead " << p;
            ASSERT_EQ(state_of(fast), state_of(plain));
        }
    }
}

// Codes of other definitions: the lookups for the longer codewords cover a
// window of the code space, the search the rest.
TEST(HuffmanDecode, LookupAgreesWithTheSearchForCodesOfManyLongCodewords) {
    struct Case {
        const char *what;
        int short_length;  // one codeword of this length, then the long ones
        int long_length;
        int long_count;
    };
    // Canonical codes follow the short one directly. In the first case the 1-bit code is 0, so the
    // 12-bit codes run from 0x800 to 0x8FE, look-aheads 0x8000 to 0x8FEF. Everything above has no
    // codeword, and the two decoders must agree there too. With 1 + 255 codewords the 256 symbols
    // are just used up.
    const Case cases[] = {
        {"255 of 12 bits, past the window", 1, 12, 255},
        {"255 of 16 bits", 1, 16, 255},
        {"20 of 13 bits", 2, 13, 20},
    };
    for (const Case &c : cases) {
        morvel::HuffmanCodeSpec definition{};
        // Counts are indexed by length less one, so counts[0] is the number of 1-bit codewords.
        definition.counts[c.short_length - 1] = 1;
        definition.counts[c.long_length - 1] = static_cast<uint8_t>(c.long_count);
        // Symbols run downwards from 255, so a decoder that returned the entry's index instead of
        // its symbol would be caught.
        for (int k = 0; k < 256; ++k) definition.symbols[k] = static_cast<uint8_t>(255 - k);
        auto table = std::make_unique<HuffmanDecodeTable>();
        morvel::build_huffman_table(definition, *table);
        for (uint32_t p = 0; p <= 0xFFFF; ++p) {
            const std::vector<uint32_t> words = {p << 16 | 0x5A5A, 0x12345678};
            BitReader fast = reader_over(words);
            BitReader plain = fast;
            ASSERT_EQ(morvel::decode_symbol(fast, *table), morvel::decode_symbol_reference(plain, *table))
                << c.what << " look-ahead " << p;
            ASSERT_EQ(state_of(fast), state_of(plain)) << c.what << " look-ahead " << p;
        }
    }
}

TEST(HuffmanDecode, FastPathsAgreeWithTheSearchOnRandomStreams) {
    auto built = built_tables();
    // The fixed seed makes a failing trial number mean the same stream on the next run.
    std::mt19937 rng(42);
    for (int trial = 0; trial < 600; ++trial) {
        const HuffmanDecodeTable &table = built->tables[trial % 3];
        const std::vector<uint32_t> words = morvel::test::random_stream(rng, 1 + rng() % 30);
        BitReader plain = reader_over(words);
        BitReader fast = plain;
        // 200 symbols are more than short streams hold: with codewords of at least 2 bits, one
        // word gives 16 at most. The later reads then compare how both decoders behave past the
        // end.
        for (int k = 0; k < 200; ++k) {
            const uint8_t expected = morvel::decode_symbol_reference(plain, table);
            ASSERT_EQ(morvel::decode_symbol(fast, table), expected) << "trial " << trial << " symbol " << k;
            ASSERT_EQ(state_of(fast), state_of(plain));
            ASSERT_EQ(fast.overrun, plain.overrun);
            // This happens after symbols 36, 73, 110, 147 and 184. The result is ignored because a
            // delimiter need not be there; what matters is that both readers take the same step
            // and stay comparable.
            if (k % 37 == 36) {  // step over the framing now and then
                for (BitReader *r : {&plain, &fast}) morvel::expect_delimiter(*r);
            }
        }
    }
}

}  // namespace
