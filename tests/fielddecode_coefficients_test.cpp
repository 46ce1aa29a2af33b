// Band coefficient decoding: the escapes at their limits, how a band ends,
// the table-driven decoder against the plain one on random streams, and
// round trips through the field writer in both modes.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "encode/field_writer.h"
#include "fielddecode/bit_reader.h"
#include "fielddecode/coefficients.h"
#include "fielddecode/coefficients_kernels.h"
#include "fielddecode/huffman.h"
#include "tests/support/bit_streams.h"
#include "tests/support/simd.h"

namespace {

using morvel::BitReader;
using morvel::BitWriter;
using morvel::HuffmanTables;
using morvel::test::state_of;

constexpr int16_t kStale = 0x5A5A;  // what an earlier band left in the scratch array

struct Decoded {
    std::vector<int16_t> coefficients;
    BitReader reader;
};

class CoefficientDecoding : public ::testing::Test {
  protected:
    void SetUp() override {
        tables_ = std::make_unique<HuffmanTables>();
        morvel::build_huffman_tables(*tables_);
    }

    // Decodes with the plain decoder and the table-driven one from the same
    // start, checks that they agree, and gives the result.
    Decoded decode(int mode, int component, const std::vector<uint32_t> &words, int32_t count, BitReader start) {
        morvel::select_huffman_table(*tables_, mode, component);
        Decoded results[2];
        for (int fast = 0; fast < 2; ++fast) {
            BitReader reader = start;
            std::vector<int16_t> c(static_cast<size_t>(count) + 1, kStale);
            if (fast) {
                morvel::decode_band_coefficients(reader, *tables_->current, mode, c.data(), count);
            } else {
                morvel::decode_band_coefficients_ref(reader, *tables_->current, mode, c.data(), count);
            }
            EXPECT_EQ(c.back(), kStale) << "written past the band";
            c.pop_back();
            results[fast] = {c, reader};
        }
        const BitReader &a = results[0].reader, &b = results[1].reader;
        EXPECT_EQ(results[0].coefficients, results[1].coefficients) << "words " << words.size() << " count " << count;
        EXPECT_EQ(state_of(a), state_of(b));
        EXPECT_EQ(a.overrun, b.overrun);
        return results[1];
    }

    Decoded decode(int mode, int component, const std::vector<uint32_t> &words, int32_t count) {
        return decode(mode, component, words, count, morvel::test::reader_over(words));
    }

    std::unique_ptr<HuffmanTables> tables_;
};

struct Sym {
    uint8_t symbol;
    uint32_t extra = 0;
    int extra_bits = 0;
};

// The symbols coded with the table of the mode and component, then a marker
// symbol that must stay unread when the band ends before it.
std::vector<uint32_t> symbols(int mode, int component, std::initializer_list<Sym> list, int *bits_used = nullptr) {
    BitWriter w;
    const morvel::HuffmanEncodeTable &table = morvel::huffman_encode_table(morvel::huffman_table_for(mode, component));
    for (const Sym &s : list) {
        EXPECT_TRUE(morvel::put_symbol(w, table, s.symbol)) << int{s.symbol};
        morvel::put_bits(w, s.extra, s.extra_bits);
    }
    if (bits_used) *bits_used = static_cast<int>(w.words.size()) * 32 + w.pending_bits;
    morvel::put_bits(w, 0xFFFFFFFF, 4);
    return morvel::finished_words(w);
}

int bits_consumed(const BitReader &r) {
    return static_cast<int>(morvel::reader_position(r)) * 32 - morvel::reader_bits_held(r);
}

TEST_F(CoefficientDecoding, EscapesAtTheirLimits) {
    struct Case {
        int mode;
        Sym sym;
        int16_t value;
    };
    const Case cases[] = {
        {0, {128, 0, 16}, 2300},
        {0, {128, 0xFFFF, 16}, -2300},
        {0, {128, 0x7FFF, 16}, -30469},  // 35067
        {0, {128, 0x8000, 16}, 30469},   // -35067
        {0, {0, 0, 8}, 124},
        {0, {0, 127, 8}, 251},
        {0, {0, 128, 8}, -251},
        {0, {0, 255, 8}, -124},
        {0, {1, 0, 12}, 252},
        {0, {1, 2047, 12}, 2299},
        {0, {1, 2048, 12}, -2299},
        {0, {1, 4095, 12}, -252},
        {0, {5}, -123},
        {0, {251}, 123},
        {0, {127}, -1},
        {0, {129}, 1},
        {1, {255, 0, 10}, 33},
        {1, {255, 0x1FF, 10}, 544},
        {1, {255, 0x200, 10}, -544},
        {1, {255, 0x3FF, 10}, -33},
        {1, {254, 0, 14}, 545},
        {1, {254, 0x1FFF, 14}, 8736},
        {1, {254, 0x2000, 14}, -8736},
        {1, {254, 0x3FFF, 14}, -545},
        {1, {0}, -32},
        {1, {31}, -1},
        {1, {33}, 1},
        {1, {64}, 32},
    };
    for (const Case &c : cases) {
        // A single zero after it: symbol 252 in mode 0, 65 in mode 1.
        const uint8_t zero = c.mode == 0 ? 252 : 65;
        for (int component = 0; component < (c.mode == 0 ? 1 : 3); ++component) {
            const Decoded d = decode(c.mode, component, symbols(c.mode, component, {c.sym, {zero}}), 2);
            EXPECT_EQ(d.coefficients, (std::vector<int16_t>{c.value, 0}))
                << "mode " << c.mode << " symbol " << int{c.sym.symbol} << " extra " << c.sym.extra;
        }
    }
}

TEST_F(CoefficientDecoding, RunsFillZeros) {
    struct Case {
        int mode;
        Sym run;
        int length;
    };
    const Case cases[] = {
        {0, {252}, 1},
        {0, {255}, 4},
        {0, {2, 0, 4}, 5},
        {0, {2, 15, 4}, 20},
        {0, {3, 0, 8}, 21},
        {0, {3, 255, 8}, 276},
        {0, {4, 0, 12}, 277},
        {0, {4, 4095, 12}, 4372},
        {1, {65}, 1},
        {1, {123}, 59},
        {1, {250, 0, 1}, 60},
        {1, {250, 1, 1}, 61},
        {1, {240, 0, 14}, 2106},
        {1, {240, 16383, 14}, 18489},
        {1, {239, 0, 16}, 18490},
        {1, {239, 47045, 16}, 65535},
        {1, {239, 47047, 16}, 1},  // past 65535 the run starts again from 0
    };
    for (const Case &c : cases) {
        const uint8_t seven = c.mode == 0 ? 135 : 39;
        const int32_t count = c.length + 2;
        const Decoded d = decode(c.mode, 0, symbols(c.mode, 0, {{seven}, c.run, {seven}}), count);
        std::vector<int16_t> expected(static_cast<size_t>(count), 0);
        expected.front() = expected.back() = 7;
        EXPECT_EQ(d.coefficients, expected) << "mode " << c.mode << " symbol " << int{c.run.symbol};
    }
}

std::vector<int16_t> one_then_zeros(int32_t count) {
    std::vector<int16_t> c(static_cast<size_t>(count), 0);
    c[0] = 1;
    return c;
}

// Every early end leaves the rest of the band zero, not what the scratch
// array held, and reads nothing after the symbol that ended it.
TEST_F(CoefficientDecoding, EarlyEndsZeroTheRestAndReadNoFurther) {
    struct Case {
        const char *what;
        int mode;
        std::initializer_list<Sym> list;
        int32_t count;
        std::vector<int16_t> expected;
    };
    const Case cases[] = {
        {"mode-1 end of band", 1, {{33}, {253}}, 5, {1, 0, 0, 0, 0}},
        {"mode-1 end of band at once", 1, {{253}}, 3, {0, 0, 0}},
        {"mode-1 run of 0", 1, {{33}, {239, 65536 - 18490, 16}}, 4, {1, 0, 0, 0}},
        {"mode-1 run escape past the end", 1, {{33}, {250, 1, 1}}, 61, one_then_zeros(61)},
        {"mode-0 run escape past the end", 0, {{129}, {129}, {2, 0, 4}}, 6, {1, 1, 0, 0, 0, 0}},
        {"mode-0 short run past the end", 0, {{129}, {255}}, 3, {1, 0, 0}},
        {"mode-1 short run past the end", 1, {{33}, {33}, {70}}, 5, {1, 1, 0, 0, 0}},
    };
    for (const Case &c : cases) {
        int used = 0;
        const std::vector<uint32_t> words = symbols(c.mode, 0, c.list, &used);
        const Decoded d = decode(c.mode, 0, words, c.count);
        EXPECT_EQ(d.coefficients, c.expected) << c.what;
        EXPECT_EQ(bits_consumed(d.reader), used) << c.what;
    }
}

TEST_F(CoefficientDecoding, Mode0HasNoEndSymbol) {
    // 253 is the mode-1 end of band, and a run of 2 in mode 0.
    const Decoded d = decode(0, 0, symbols(0, 0, {{253}, {129}}), 3);
    EXPECT_EQ(d.coefficients, (std::vector<int16_t>{0, 0, 1}));
}

TEST_F(CoefficientDecoding, NothingReadForAnEmptyBandOrAnotherMode) {
    const std::vector<uint32_t> words = symbols(0, 0, {{129}});
    Decoded d = decode(0, 0, words, 0);
    EXPECT_EQ(bits_consumed(d.reader), 0);
    d = decode(2, 0, words, 4);
    EXPECT_EQ(bits_consumed(d.reader), 0);
    EXPECT_EQ(d.coefficients, (std::vector<int16_t>{0, 0, 0, 0}));
}

TEST_F(CoefficientDecoding, DelimiterInTheBandStopsTheReaderButNotTheCount) {
    // After the delimiter the look-ahead sees ones: in mode 0 the held bits
    // and ones decode again and again, the reader stays before the delimiter.
    std::vector<uint32_t> words = symbols(0, 0, {{129}, {129}});
    words.push_back(morvel::DELIMITER_WORD);
    words.push_back(0x12345678);
    const Decoded d = decode(0, 0, words, 300);
    EXPECT_EQ(morvel::reader_position(d.reader), 1u);
    EXPECT_EQ(d.coefficients[0], 1);
    EXPECT_EQ(d.coefficients[1], 1);
}

// The fast decoder settles up to two short codewords (values, short runs,
// run escapes whose extra bits fit) in one lookup. A band that ends on the
// first of them, or with a run reaching past it, must leave the reader where
// the plain decoder leaves it, whatever the band's length and wherever in a
// word the band starts.
TEST_F(CoefficientDecoding, ABandEndingInsideALookupLeavesTheRestUnread) {
    const struct {
        int mode;
        int component;
        std::vector<Sym> stream;
    } cases[] = {
        // Mode 0: +1, -1, short runs of 1 and 4, run escapes of 5 and 20.
        {0, 0, {{129}, {127}, {252}, {129}, {2, 0, 4}, {127}, {255}, {129}, {2, 15, 4}, {127}, {129}}},
        // Mode 1, in the codes of Y and of U and V: +1, -1, runs of 1, 2,
        // 59 and (escaped) 60 and 64, +2.
        {1, 0, {{33}, {31}, {65}, {33}, {66}, {31}, {34}, {123}, {33}, {250, 0, 1}, {31}, {249, 2, 2}}},
        {1, 1, {{33}, {31}, {65}, {33}, {66}, {31}, {34}, {123}, {33}, {250, 0, 1}, {31}, {249, 2, 2}}},
    };
    for (const auto &c : cases) {
        for (int offset = 0; offset < 32; ++offset) {
            BitWriter w;
            morvel::put_bits(w, 0, offset);
            const morvel::HuffmanEncodeTable &table =
                morvel::huffman_encode_table(morvel::huffman_table_for(c.mode, c.component));
            for (int repeat = 0; repeat < 4; ++repeat) {
                for (const Sym &sym : c.stream) {
                    ASSERT_TRUE(morvel::put_symbol(w, table, sym.symbol));
                    morvel::put_bits(w, sym.extra, sym.extra_bits);
                }
            }
            const std::vector<uint32_t> words = morvel::finished_words(w);
            BitReader start = morvel::test::reader_over(words);
            if (offset > 0) morvel::skip_bits(start, offset);
            for (int32_t count = 1; count <= 120; ++count) {
                decode(c.mode, c.component, words, count, start);
                if (HasFailure())
                    FAIL() << "mode " << c.mode << " component " << c.component << " offset " << offset << " count "
                           << count;
            }
        }
    }
}

TEST_F(CoefficientDecoding, FastAgreesWithPlainOnRandomStreams) {
    std::mt19937 rng(1234);
    for (int trial = 0; trial < 3000; ++trial) {
        const std::vector<uint32_t> words = morvel::test::random_stream(rng, 1 + rng() % 64);
        BitReader start = morvel::test::reader_over(words);
        morvel::skip_bits(start, static_cast<int32_t>(rng() % 17) + 1);
        if (rng() % 2) morvel::skip_bits(start, static_cast<int32_t>(rng() % 16) + 1);
        const int mode = static_cast<int>(rng() % 2);
        const int component = static_cast<int>(rng() % 3);
        const int32_t count = static_cast<int32_t>(rng() % (trial % 10 == 0 ? 70000 : 600));
        decode(mode, component, words, count, start);
        if (HasFailure()) FAIL() << "trial " << trial;
    }
}

// A band decoded in the mode the selected table does not serve takes the
// full path, symbol by symbol, and still agrees with the plain decoder.
TEST_F(CoefficientDecoding, TableOfTheOtherModeAgreesWithPlain) {
    std::mt19937 rng(77);
    for (int trial = 0; trial < 600; ++trial) {
        const std::vector<uint32_t> words = morvel::test::random_stream(rng, 1 + rng() % 32);
        const int mode = static_cast<int>(rng() % 2);
        morvel::select_huffman_table(*tables_, 1 - mode, static_cast<int>(rng() % 3));
        const int32_t count = static_cast<int32_t>(rng() % 400);
        Decoded results[2];
        for (int fast = 0; fast < 2; ++fast) {
            BitReader reader = morvel::test::reader_over(words);
            std::vector<int16_t> c(static_cast<size_t>(count), kStale);
            if (fast)
                morvel::decode_band_coefficients(reader, *tables_->current, mode, c.data(), count);
            else
                morvel::decode_band_coefficients_ref(reader, *tables_->current, mode, c.data(), count);
            results[fast] = {c, reader};
        }
        ASSERT_EQ(results[0].coefficients, results[1].coefficients) << "trial " << trial;
        ASSERT_EQ(state_of(results[0].reader), state_of(results[1].reader)) << "trial " << trial;
        ASSERT_EQ(results[0].reader.overrun, results[1].reader.overrun) << "trial " << trial;
    }
}

// A table built from a definition of its own, even one equal to a code of the
// format, is decoded symbol by symbol and agrees with the plain decoder.
TEST_F(CoefficientDecoding, TableOfAnotherDefinitionAgreesWithPlain) {
    std::mt19937 rng(5);
    for (int t = 0; t < 3; ++t) {
        const morvel::HuffmanCodeSpec copy = morvel::kHuffmanCodeSpecs[t];
        auto own = std::make_unique<morvel::HuffmanDecodeTable>();
        morvel::build_huffman_table(copy, *own);
        EXPECT_EQ(own->code, -1);
        EXPECT_EQ(tables_->tables[t].code, t);
        const int mode = t == 0 ? 0 : 1;
        for (int trial = 0; trial < 100; ++trial) {
            const std::vector<uint32_t> words = morvel::test::random_stream(rng, 1 + rng() % 64);
            const int32_t count = static_cast<int32_t>(rng() % 2000);
            Decoded results[2];
            for (int fast = 0; fast < 2; ++fast) {
                BitReader reader = morvel::test::reader_over(words);
                std::vector<int16_t> c(static_cast<size_t>(count), kStale);
                if (fast)
                    morvel::decode_band_coefficients(reader, *own, mode, c.data(), count);
                else
                    morvel::decode_band_coefficients_ref(reader, tables_->tables[t], mode, c.data(), count);
                results[fast] = {c, reader};
            }
            ASSERT_EQ(results[0].coefficients, results[1].coefficients) << "table " << t << " trial " << trial;
            ASSERT_EQ(state_of(results[0].reader), state_of(results[1].reader)) << "table " << t << " trial " << trial;
            ASSERT_EQ(results[0].reader.overrun, results[1].reader.overrun) << "table " << t << " trial " << trial;
        }
    }
}

// The band is zeroed by vectors, aligned but for the first and the last:
// every length and every position of the band in memory, with the kernels of
// each instruction set the processor runs and the plain ones, zeroes the band
// and nothing around it.
TEST(CoefficientZeroing, EveryLengthAndAlignmentInEveryInstructionSet) {
    constexpr int32_t kGuard = 40;
    std::vector<std::pair<std::string, morvel::CoefficientsKernels>> records = {
        {"plain", morvel::coefficients_kernels_ref()}};
    for (const morvel::SimdLevel level : morvel::test::supported_levels())
        records.emplace_back(morvel::simd_name(level), morvel::coefficients_kernels_for(level));
    for (const auto &[name, kernels] : records) {
        for (int32_t count = 0; count <= 200; ++count) {
            for (int32_t offset = 0; offset < 32; ++offset) {
                std::vector<int16_t> buffer(static_cast<size_t>(kGuard + count + kGuard), kStale);
                kernels.zero(buffer.data() + kGuard + offset, count);
                for (int32_t k = 0; k < static_cast<int32_t>(buffer.size()); ++k) {
                    const bool inside = k >= kGuard + offset && k < kGuard + offset + count;
                    ASSERT_EQ(buffer[static_cast<size_t>(k)], inside ? 0 : kStale)
                        << name << " count " << count << " offset " << offset << " entry " << k;
                }
            }
        }
    }
}

std::vector<int16_t> random_band(std::mt19937 &rng, int mode, int32_t count) {
    const int32_t limit = mode == 0 ? 32767 : 8736;
    std::vector<int16_t> c;
    while (static_cast<int32_t>(c.size()) < count) {
        const uint32_t kind = rng() % 16;
        if (kind < 6) {  // a run, sometimes long
            const uint32_t scale = kind == 0 ? 70000 : kind == 1 ? 5000 : 70;
            c.insert(c.end(), rng() % scale, int16_t{0});
        } else if (kind < 12) {
            c.push_back(static_cast<int16_t>(static_cast<int32_t>(rng() % 65) - 32));
        } else {
            const int32_t v = static_cast<int32_t>(rng() % static_cast<uint32_t>(limit + 1));
            c.push_back(static_cast<int16_t>(rng() % 2 ? v : -v - (mode == 0 && v == 32767 ? 1 : 0)));
        }
    }
    c.resize(static_cast<size_t>(count));
    return c;
}

TEST_F(CoefficientDecoding, WriterRoundTripsInBothModes) {
    std::mt19937 rng(99);
    for (int trial = 0; trial < 400; ++trial) {
        const int mode = trial % 2;
        const int component = static_cast<int>(rng() % 3);
        const bool end_of_band = rng() % 2;
        const int32_t count = static_cast<int32_t>(rng() % (trial % 8 == 0 ? 240000 : 3000));
        const std::vector<int16_t> band = random_band(rng, mode, count);
        BitWriter w;
        ASSERT_TRUE(morvel::write_band_coefficients(w, mode, component, band.data(), count, end_of_band));
        if (w.all_ones_data_words) continue;  // would read as a delimiter
        const std::vector<uint32_t> words = morvel::finished_words(w);
        const Decoded d = decode(mode, component, words, count);
        ASSERT_EQ(d.coefficients, band) << "trial " << trial;
        ASSERT_EQ(morvel::reader_position(d.reader), words.size()) << "trial " << trial;
        ASSERT_EQ(morvel::reader_bits_held(d.reader), (32 - w.pending_bits) % 32) << "trial " << trial;
        ASSERT_FALSE(d.reader.overrun) << "trial " << trial;
    }
}

// A band whose words stop before its coefficients are all decoded, at the end
// of the data or at a delimiter, is an overrun; the same band whole is not,
// although it ends right at the stop.
TEST_F(CoefficientDecoding, WordsStoppingInsideTheBandAreAnOverrun) {
    std::mt19937 rng(31);
    for (int trial = 0; trial < 200; ++trial) {
        const int mode = trial % 2;
        const int component = static_cast<int>(rng() % 3);
        const int32_t count = 1 + static_cast<int32_t>(rng() % 3000);
        const std::vector<int16_t> band = random_band(rng, mode, count);
        BitWriter w;
        ASSERT_TRUE(morvel::write_band_coefficients(w, mode, component, band.data(), count, false));
        if (w.all_ones_data_words) continue;
        const std::vector<uint32_t> whole = morvel::finished_words(w);
        const std::vector<uint32_t> cut(whole.begin(), whole.end() - 1);
        for (const bool delimiter : {false, true}) {
            for (const bool is_cut : {false, true}) {
                std::vector<uint32_t> words = is_cut ? cut : whole;
                if (delimiter) words.insert(words.end(), {morvel::DELIMITER_WORD, 0x12345678});
                const Decoded d = decode(mode, component, words, count);
                ASSERT_EQ(d.reader.overrun, is_cut)
                    << "trial " << trial << (delimiter ? ", delimiter" : ", end") << " after " << words.size();
                if (!is_cut) {
                    ASSERT_EQ(d.coefficients, band) << "trial " << trial;
                }
            }
        }
    }
}

}  // namespace
