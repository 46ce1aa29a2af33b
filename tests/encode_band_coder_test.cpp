// The encoder's band coder against the library's own band decoding: exact
// values in both modes at every escape limit, the cheaper mode and the
// end-of-band symbol where they save bits, zero padding, and bands built to
// run into the delimiter rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <random>
#include <vector>

#include "encode/band_coder.h"
#include "encode/band_coder_kernels.h"
#include "fielddecode/bit_reader.h"
#include "fielddecode/coefficients.h"
#include "fielddecode/headers.h"
#include "fielddecode/huffman.h"
#include "tests/support/simd.h"

namespace {

using namespace morvel::encode;

struct Decoded {
    bool header_ok = false;
    bool framed = false;  // the next band header found its delimiter right after the band
    int32_t coding_mode = -1;
    std::vector<int16_t> values;
};

// Reads the band as the field decoding does: header, coefficients, and then
// the next band's header, which must find the delimiter at once.
Decoded decode_band(const CodedBand &band, int component, int32_t count) {
    std::vector<uint32_t> words = band.words;
    words.push_back(morvel::DELIMITER_WORD);
    words.push_back(uint32_t{kBandCodeAbsent} << 24);
    auto tables = std::make_unique<morvel::HuffmanTables>();
    morvel::build_huffman_tables(*tables);
    morvel::BitReader reader{};
    morvel::reader_reset(reader, words.data(), static_cast<uint32_t>(words.size()));
    Decoded d;
    d.values.assign(count, 0);
    morvel::BandHeader header{};
    d.header_ok = morvel::read_band_header(reader, header) == morvel::BAND_HEADER_OK;
    if (!d.header_ok) return d;
    if (!header.absent) {
        d.coding_mode = header.coding_mode;
        morvel::select_huffman_table(*tables, header.coding_mode, component);
        morvel::decode_band_coefficients(reader, *tables->current, header.coding_mode, d.values.data(), count);
    } else {
        morvel::skip_to_delimiter(reader);
    }
    morvel::BandHeader next{};
    d.framed = morvel::read_band_header(reader, next) == morvel::BAND_HEADER_OK && next.absent;
    return d;
}

CodedBand code(const std::vector<int16_t> &q, int component, ModeChoice modes = ModeChoice::kCheaper,
               bool end_of_band = true) {
    BandCoderOptions o;
    o.modes = modes;
    o.end_of_band = end_of_band;
    CodedBand band;
    EXPECT_TRUE(code_band(q.data(), static_cast<int32_t>(q.size()), component, 0x0100, o, band));
    return band;
}

void expect_round_trip(const std::vector<int16_t> &q, int component, ModeChoice modes, const char *what) {
    const CodedBand band = code(q, component, modes);
    const Decoded d = decode_band(band, component, static_cast<int32_t>(q.size()));
    ASSERT_TRUE(d.header_ok) << what;
    EXPECT_TRUE(d.framed) << what;
    EXPECT_TRUE(d.values == q) << what;
    EXPECT_FALSE(has_false_delimiter(band.words)) << what;
}

std::vector<int16_t> random_band(std::mt19937 &rng, int32_t count, double zeros, int32_t magnitude, bool tail) {
    std::vector<int16_t> q(count, 0);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::uniform_int_distribution<int32_t> m(1, magnitude);
    for (int32_t i = 0; i < (tail ? count * 3 / 4 : count); ++i)
        if (u(rng) >= zeros) q[i] = static_cast<int16_t>(u(rng) < 0.5 ? -m(rng) : m(rng));
    return q;
}

TEST(EncodeBandCoder, RandomBandsDecodeExactlyInEveryModeChoice) {
    struct Kind {
        int32_t count;
        double zeros;
        int32_t magnitude;
        bool tail;
    };
    const Kind kinds[] = {{1, 0.0, 5, false},        {414, 0.1, 200, false},    {25920, 0.9, 40, true},
                          {25920, 0.999, 3, false},  {103680, 0.6, 8000, true}, {240000, 0.99997, 2, false},
                          {5000, 0.5, 32767, false}, {200000, 0.9999, 5, false}};
    std::mt19937 rng(2024);
    for (const Kind &k : kinds) {
        const std::vector<int16_t> q = random_band(rng, k.count, k.zeros, k.magnitude, k.tail);
        for (int component : {0, 1}) {
            expect_round_trip(q, component, ModeChoice::kCheaper, "cheaper");
            expect_round_trip(q, component, ModeChoice::kMode0Only, "mode 0");
            if (k.magnitude <= 8736) expect_round_trip(q, component, ModeChoice::kMode1Only, "mode 1");
        }
    }
}

// The band coder packs its words straight from the values' costs; its plain
// reference lists the symbols and packs them with the field writer. They
// write the same words on bands of every density, run length and magnitude,
// in every mode choice, with and without the end-of-band symbol, and with
// another delimiter pattern that makes both code around it.
TEST(EncodeBandCoder, WordsMatchThePlainCoderWordForWord) {
    std::mt19937 rng(77);
    struct Band {
        std::vector<int16_t> q;
        uint32_t delimiter;
    };
    std::vector<Band> bands;
    for (int trial = 0; trial < 200; ++trial) {
        const int32_t count = 1 + static_cast<int32_t>(rng() % 30000);
        const double zeros = std::vector<double>{0.0, 0.5, 0.9, 0.99, 0.9995}[trial % 5];
        const int32_t magnitude = std::vector<int32_t>{1, 3, 40, 600, 9000}[trial / 5 % 5];
        bands.push_back({random_band(rng, count, zeros, magnitude, trial % 2 == 0), morvel::DELIMITER_WORD});
    }
    // Runs of +1 code as 0101... in mode 1, of -1 as 00... in both modes:
    // with those words taken for the delimiter, both coders code around them.
    bands.push_back({std::vector<int16_t>(3000, 1), 0x55555555u});
    bands.push_back({std::vector<int16_t>(3000, -1), 0x00000000u});
    int recoded = 0;
    for (size_t k = 0; k < bands.size(); ++k) {
        const Band &b = bands[k];
        const int32_t count = static_cast<int32_t>(b.q.size());
        for (ModeChoice modes : {ModeChoice::kCheaper, ModeChoice::kMode0Only, ModeChoice::kMode1Only}) {
            BandCoderOptions o;
            o.modes = modes;
            o.end_of_band = k % 3 != 0;
            o.delimiter = b.delimiter;
            CodedBand fast, ref;
            const bool a = code_band(b.q.data(), count, static_cast<int>(k % 3), 0x0180, o, fast);
            const bool r = code_band_ref(b.q.data(), count, static_cast<int>(k % 3), 0x0180, o, ref);
            ASSERT_EQ(a, r) << "band " << k;
            ASSERT_EQ(fast.words, ref.words) << "band " << k;
            EXPECT_EQ(fast.band_code, ref.band_code);
            EXPECT_EQ(fast.data_bits, ref.data_bits);
            EXPECT_EQ(fast.recodings, ref.recodings);
            recoded += ref.recodings > 0;
        }
    }
    EXPECT_GT(recoded, 0);
}

// Sparse entries like a band's after the decisions: gaps mostly short, some
// beyond what one run symbol codes in mode 0 (4372); values mostly small,
// some beyond the value tables (2300) or what mode 1 carries; zeros among
// them where the decisions dropped a value.
void sparse_entries(std::mt19937 &rng, size_t n, std::vector<int32_t> &position, std::vector<int16_t> &value) {
    std::uniform_real_distribution<double> u(0.0, 1.0);
    position.resize(n);
    value.resize(n);
    int32_t p = -1;
    for (size_t i = 0; i < n; ++i) {
        const double g = u(rng), m = u(rng);
        p += 1 + (g < 0.5 ? 0 : g < 0.95 ? static_cast<int32_t>(rng() % 40) : static_cast<int32_t>(rng() % 9000));
        position[i] = p;
        const int32_t magnitude = m < 0.15   ? 0
                                  : m < 0.9  ? 1 + static_cast<int32_t>(rng() % 6)
                                  : m < 0.99 ? static_cast<int32_t>(rng() % 2400)
                                             : static_cast<int32_t>(rng() % 32768);
        value[i] = static_cast<int16_t>(rng() % 2 ? -magnitude : magnitude);
    }
}

// The mode choice's bits, the entries' strings and the compaction of the
// nonzero values, in every instruction set, against the plain kernels: every count up to a few
// vectors and some large ones, from every offset, in every pair of tables.
TEST(EncodeBandCoder, KernelsMatchThePlainOnesExactly) {
    std::mt19937 rng(31);
    std::vector<size_t> counts;
    for (size_t n = 0; n <= 40; ++n) counts.push_back(n);
    for (size_t n : {1000u, 4099u, 60000u}) counts.push_back(n);
    const BandCoderKernels ref = band_coder_kernels_ref();
    for (const morvel::SimdLevel level : morvel::test::supported_levels()) {
        const BandCoderKernels fast = band_coder_kernels_for(level);
        for (size_t n : counts) {
            const size_t offset = n % 8;
            std::vector<int32_t> position;
            std::vector<int16_t> value;
            sparse_entries(rng, n + offset, position, value);
            const int32_t *p = position.data() + offset;
            const int16_t *v = value.data() + offset;
            std::vector<int32_t> kept_position(n + kCompactionSlack), ref_position(n + kCompactionSlack);
            std::vector<int16_t> kept_value(n + kCompactionSlack), ref_value(n + kCompactionSlack);
            const size_t kept = fast.keep_nonzero(p, v, n, kept_position.data(), kept_value.data());
            ASSERT_EQ(kept, ref.keep_nonzero(p, v, n, ref_position.data(), ref_value.data()))
                << morvel::simd_name(level) << " count " << n;
            ASSERT_TRUE(std::equal(ref_position.begin(), ref_position.begin() + kept, kept_position.begin()));
            ASSERT_TRUE(std::equal(ref_value.begin(), ref_value.begin() + kept, kept_value.begin()));
            for (int table = 0; table < 3; ++table) {
                std::vector<uint32_t> code(kept), length(kept), ref_code(kept), ref_length(kept);
                fast.entry_codes(kept_position.data(), kept_value.data(), kept, table, code.data(), length.data());
                ref.entry_codes(kept_position.data(), kept_value.data(), kept, table, ref_code.data(),
                                ref_length.data());
                ASSERT_EQ(code, ref_code) << morvel::simd_name(level) << " count " << n << " table " << table;
                ASSERT_EQ(length, ref_length) << morvel::simd_name(level) << " count " << n << " table " << table;
            }
            for (const auto &tables : {std::array<int, 2>{0, 1}, std::array<int, 2>{0, 2}, std::array<int, 2>{2, 1}}) {
                int64_t a[2] = {5, 7}, b[2] = {5, 7};
                fast.entry_bits(kept_position.data(), kept_value.data(), kept, tables.data(), a);
                ref.entry_bits(kept_position.data(), kept_value.data(), kept, tables.data(), b);
                ASSERT_EQ(a[0], b[0]) << morvel::simd_name(level) << " count " << n << " table " << tables[0];
                ASSERT_EQ(a[1], b[1]) << morvel::simd_name(level) << " count " << n << " table " << tables[1];
            }
        }
    }
}

// Values and runs at both ends of every escape class, in both modes.
TEST(EncodeBandCoder, EscapeLimitsDecodeExactly) {
    std::vector<int16_t> values;
    for (int v : {1, 32, 33, 123, 124, 251, 252, 544, 545, 2299, 2300, 8736, 32767}) {
        values.push_back(static_cast<int16_t>(v));
        values.push_back(static_cast<int16_t>(-v));
    }
    expect_round_trip(values, 0, ModeChoice::kMode0Only, "mode-0 values");
    values.pop_back(), values.pop_back();
    expect_round_trip(values, 0, ModeChoice::kMode1Only, "mode-1 values");
    for (int32_t run : {1, 4, 5, 20, 21, 59, 60, 276, 277, 2105, 2106, 4372, 4373, 18489, 18490, 65535, 65536, 70000}) {
        std::vector<int16_t> q(run + 2, 0);
        q.front() = 7;
        q.back() = -7;
        for (ModeChoice m : {ModeChoice::kMode0Only, ModeChoice::kMode1Only}) {
            expect_round_trip(q, 0, m, "run");
            expect_round_trip(q, 2, m, "run, chroma");
        }
    }
    // A band whose magnitudes mode 1 cannot carry is not coded in mode 1.
    BandCoderOptions only1;
    only1.modes = ModeChoice::kMode1Only;
    const int16_t big[2] = {8737, 1};
    CodedBand band;
    EXPECT_FALSE(code_band(big, 2, 0, 0x100, only1, band));
    EXPECT_EQ(band.band_code, kBandCodeAbsent);
    EXPECT_EQ(code(std::vector<int16_t>(big, big + 2), 0).band_code, kBandCodeMode0);
}

// The coder takes the mode whose coding is shorter, and in mode 1 closes a
// band with a long tail of zeros by the end-of-band symbol when that is
// shorter; the decoder sets the tail to zero.
TEST(EncodeBandCoder, CheaperModeAndEndOfBandSaveBits) {
    std::mt19937 rng(5);
    for (int trial = 0; trial < 20; ++trial) {
        const std::vector<int16_t> q = random_band(rng, 3000, 0.05 * trial, 1 + 10 * trial, trial % 2 == 0);
        const size_t m0 = code(q, trial % 3, ModeChoice::kMode0Only).words.size();
        const size_t m1 = code(q, trial % 3, ModeChoice::kMode1Only).words.size();
        EXPECT_LE(code(q, trial % 3).words.size(), std::min(m0, m1)) << trial;
    }
    std::vector<int16_t> tail(90000, 0);
    tail[0] = 3;
    const CodedBand with = code(tail, 1, ModeChoice::kMode1Only, true);
    const CodedBand without = code(tail, 1, ModeChoice::kMode1Only, false);
    EXPECT_LT(with.data_bits, without.data_bits);
    expect_round_trip(tail, 1, ModeChoice::kMode1Only, "end of band");
}

TEST(EncodeBandCoder, PaddingBitsAreZeroAndZeroBandsAreAbsent) {
    std::mt19937 rng(9);
    for (int trial = 0; trial < 50; ++trial) {
        const CodedBand band = code(random_band(rng, 1 + trial * 37, 0.3, 60, false), trial % 3);
        const uint64_t used = 24 + band.data_bits;
        ASSERT_EQ(band.words.size(), (used + 31) / 32);
        const int spare = static_cast<int>(band.words.size() * 32 - used);
        if (spare > 0) {
            EXPECT_EQ(band.words.back() & ((1u << spare) - 1u), 0u) << trial;
        }
    }
    const CodedBand zero = code(std::vector<int16_t>(500, 0), 0);
    EXPECT_EQ(zero.band_code, kBandCodeAbsent);
    EXPECT_EQ(zero.words, std::vector<uint32_t>{(uint32_t{kBandCodeAbsent} << 24) | (0x0100u << 8)});
    EXPECT_TRUE(decode_band(zero, 0, 500).framed);
}

int longest_ones(const std::vector<uint32_t> &words) {
    int best = 0, run = 0;
    for (uint32_t w : words)
        for (int b = 31; b >= 0; --b) run = (w >> b) & 1 ? run + 1 : 0, best = std::max(best, run);
    return best;
}

// The symbols richest in one bits, strung together at every bit alignment:
// in mode 0 the 16-bit value escape of -2300 (16 ones) followed by 123 (a
// codeword of 15 ones), in mode 1 -545 (a codeword ending in a one, 14 ones)
// followed by -33, and run escapes whose extra bits are all ones. No run of
// ones reaches 32 bits, so no band word can be a delimiter.
TEST(EncodeBandCoder, BandsBuiltForLongRunsOfOnesHoldNoDelimiter) {
    struct Pattern {
        ModeChoice mode;
        std::vector<int> values;  // 0 stands for a run of `run` zeros
        int32_t run;
    };
    const Pattern patterns[] = {{ModeChoice::kMode0Only, {-2300, 123, -2300, 123, -252, 123}, 0},
                                {ModeChoice::kMode0Only, {-2300, 0, 123, -124, 0, 251 - 128}, 4372},
                                {ModeChoice::kMode1Only, {-545, -33, -545, -545, -33}, 0},
                                {ModeChoice::kMode1Only, {-33, 0, -33, -545, 0, -33}, 18489},
                                {ModeChoice::kMode1Only, {-545, 0, -33, 0, -545}, 2105}};
    for (const Pattern &p : patterns) {
        for (int component : {0, 1}) {
            for (int shift = 0; shift < 32; ++shift) {
                // Leading ones of value 1 move the pattern through every alignment.
                std::vector<int16_t> q(shift, 1);
                for (int rep = 0; rep < 40; ++rep)
                    for (int v : p.values) {
                        if (v == 0)
                            q.insert(q.end(), p.run, 0);
                        else
                            q.push_back(static_cast<int16_t>(v));
                    }
                const CodedBand band = code(q, component, p.mode);
                ASSERT_LE(longest_ones(band.words), 31) << "shift " << shift;
                ASSERT_FALSE(has_false_delimiter(band.words));
                ASSERT_EQ(band.recodings, 0);
                const Decoded d = decode_band(band, component, static_cast<int32_t>(q.size()));
                ASSERT_TRUE(d.framed && d.values == q) << "shift " << shift;
            }
        }
    }
}

// The re-coding itself, on a pattern that does occur: told that a word of
// the naive coding would read as a delimiter, the coder splits zero runs ahead
// of it until no such word is left, and the band still decodes exactly.
TEST(EncodeBandCoder, ReCodesBandsAroundAFalseDelimiter) {
    std::mt19937 rng(77);
    int exercised = 0;
    for (int trial = 0; trial < 30; ++trial) {
        const std::vector<int16_t> q = random_band(rng, 4000, 0.7, 20, false);
        for (ModeChoice m : {ModeChoice::kMode0Only, ModeChoice::kMode1Only}) {
            BandCoderOptions naive;
            naive.modes = m;
            naive.avoid_false_delimiters = false;
            CodedBand plain;
            ASSERT_TRUE(code_band(q.data(), 4000, 0, 0x100, naive, plain));
            // A data word in the second half that differs from its successor.
            const size_t at = plain.words.size() / 2 + trial % 5;
            if (at + 1 >= plain.words.size() || plain.words[at] == plain.words[at + 1]) continue;
            BandCoderOptions careful = naive;
            careful.avoid_false_delimiters = true;
            careful.delimiter = plain.words[at];
            CodedBand recoded;
            ASSERT_TRUE(code_band(q.data(), 4000, 0, 0x100, careful, recoded));
            EXPECT_GT(recoded.recodings, 0);
            EXPECT_FALSE(has_false_delimiter(recoded.words, careful.delimiter));
            EXPECT_NE(recoded.words, plain.words);
            const Decoded d = decode_band(recoded, 0, 4000);
            EXPECT_TRUE(d.framed && d.values == q);
            ++exercised;
        }
    }
    EXPECT_GT(exercised, 20);
}

// A band with no zero runs has nothing to split: when its only coding holds
// the pattern, the coder says so and writes the band absent.
TEST(EncodeBandCoder, BandWithoutRunsThatCannotAvoidTheDelimiterIsRefused) {
    std::vector<int16_t> q(3000);
    for (size_t i = 0; i < q.size(); ++i) q[i] = static_cast<int16_t>(1 + i % 7);
    BandCoderOptions naive;
    naive.modes = ModeChoice::kMode0Only;
    naive.avoid_false_delimiters = false;
    CodedBand plain;
    ASSERT_TRUE(code_band(q.data(), 3000, 0, 0x100, naive, plain));
    size_t at = 10;
    while (plain.words[at] == plain.words[at + 1]) ++at;
    BandCoderOptions careful = naive;
    careful.avoid_false_delimiters = true;
    careful.delimiter = plain.words[at];
    CodedBand out;
    EXPECT_FALSE(code_band(q.data(), 3000, 0, 0x100, careful, out));
    EXPECT_EQ(out.band_code, kBandCodeAbsent);
}

}  // namespace
