// The quantiser's scan, the rate-distortion decisions and the band sums of
// squares: each fast kernel against its plain reference over many sizes,
// offsets and instruction sets; the scan against the quantiser's definition;
// the decisions' bits against the words the band coder writes for them, their
// error against the values, and their cost never above the rounded values'.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <random>
#include <vector>

#include "encode/band_coder.h"
#include "encode/band_statistics.h"
#include "encode/band_statistics_kernels.h"
#include "encode/field_writer.h"
#include "encode/quantiser.h"
#include "encode/quantiser_kernels.h"
#include "encode/rd_quantiser.h"
#include "encode/rd_quantiser_kernels.h"
#include "tests/support/simd.h"

namespace {

using morvel::test::supported_levels;

using namespace morvel::encode;

// Coefficients like a band's: mostly small, some zero, a few large (up to
// beyond what the field can carry), of both signs.
std::vector<float> band_like(std::mt19937 &rng, size_t count, float scale) {
    std::vector<float> c(count);
    std::exponential_distribution<float> magnitude(1.0f);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    for (float &x : c) {
        const float p = u(rng);
        x = p < 0.2f ? 0.0f : p < 0.995f ? scale * magnitude(rng) : scale * 9000.0f * u(rng);
        if (u(rng) < 0.5f) x = -x;
    }
    return c;
}

bool same_scan(const BandScan &a, const BandScan &b) {
    const size_t n = a.nonzero();
    return a.count == b.count && n == b.nonzero() && std::memcmp(&a.energy, &b.energy, sizeof(double)) == 0 &&
           std::equal(a.position.begin(), a.position.begin() + n, b.position.begin()) &&
           std::equal(a.value.begin(), a.value.begin() + n, b.value.begin()) &&
           std::memcmp(a.magnitude.data(), b.magnitude.data(), n * sizeof(float)) == 0;
}

// Every count up to a few vectors and some large ones, from every float
// offset, at widths and roundings that make few or many values nonzero.
TEST(EncodeQuantiser, FastScanMatchesThePlainOneBitForBit) {
    std::mt19937 rng(41);
    std::vector<size_t> counts;
    for (size_t n = 0; n <= 70; ++n) counts.push_back(n);
    for (size_t n : {1000u, 4097u, 103680u}) counts.push_back(n);
    for (const morvel::SimdLevel level : supported_levels()) {
        const QuantiserKernels kernels = quantiser_kernels_for(level);
        for (size_t n : counts) {
            const size_t offset = n % 8;
            const std::vector<float> c = band_like(rng, n + offset, 3.0f);
            for (uint16_t width : {uint16_t{1}, uint16_t{0x0180}, uint16_t{0x1000}, uint16_t{0xFFFF}}) {
                for (float rounding : {0.5f, 0.35f}) {
                    BandScan fast, ref;
                    // The scan's arrays keep their room: fill them first.
                    scan_band(kernels, c.data(), static_cast<int32_t>(c.size()), 1, 0.5f, fast);
                    scan_band(kernels, c.data() + offset, static_cast<int32_t>(n), width, rounding, fast);
                    scan_band(quantiser_kernels_ref(), c.data() + offset, static_cast<int32_t>(n), width, rounding,
                              ref);
                    ASSERT_TRUE(same_scan(fast, ref))
                        << morvel::simd_name(level) << " count " << n << " width " << width << " rounding " << rounding;
                }
            }
        }
    }
}

// The scan holds exactly the coefficients whose magnitude in bin widths plus
// the rounding reaches 1, with the integer part of that sum (at most 32767)
// and the coefficient's sign; a width of 0 gives an empty band.
TEST(EncodeQuantiser, ScanHoldsTheRoundedNonzeroValues) {
    const std::vector<float> c = {0.0f, 0.49f, -0.5f, 0.51f, 1.49f, -1.51f, 2.5f, -1e9f, 1e9f, 123.4f, -0.0f};
    BandScan s;
    scan_band(c.data(), static_cast<int32_t>(c.size()), 0x0100, 0.5f, s);
    const std::vector<int32_t> positions = {2, 3, 4, 5, 6, 7, 8, 9};
    const std::vector<int16_t> values = {-1, 1, 1, -2, 3, -32767, 32767, 123};
    ASSERT_EQ(s.nonzero(), positions.size());
    for (size_t i = 0; i < positions.size(); ++i) {
        EXPECT_EQ(s.position[i], positions[i]);
        EXPECT_EQ(s.value[i], values[i]) << i;
        EXPECT_EQ(s.magnitude[i], std::fabs(c[positions[i]]));
    }
    scan_band(c.data(), static_cast<int32_t>(c.size()), 0x0200, 0.25f, s);
    EXPECT_EQ(s.nonzero(), 5u);  // 1.51 / 2 + 0.25 < 1
    scan_band(c.data(), static_cast<int32_t>(c.size()), 0, 0.5f, s);
    EXPECT_EQ(s.nonzero(), 0u);
    EXPECT_EQ(s.count, static_cast<int32_t>(c.size()));
}

double rounded_cost(const BandScan &s, double lambda, int table, bool end_of_band) {
    double d = s.energy;
    for (size_t i = 0; i < s.nonzero(); ++i) {
        const double u = s.magnitude[i], e = u - std::abs(s.value[i]);
        d += e * e - u * u;
    }
    BandCoderScratch scratch;
    const int64_t bits =
        sparse_band_bits({s.count, s.position.data(), s.value.data(), s.nonzero()}, table, end_of_band, scratch);
    return d + lambda * static_cast<double>(bits);
}

// On bands of every density: the fast decisions give the plain ones' values,
// error and bits; the bits are those of the words the band coder writes for
// the values; the error is the values' own; and the cost is never above that
// of the rounded values. Values only step toward zero, by one, and only values
// of 1 become 0.
TEST(EncodeQuantiser, RateDistortionDecisionsAgreeWithTheCoder) {
    std::mt19937 rng(43);
    RdScratch scratch;  // one for every band, as the encoder keeps it
    BandCoderScratch coder;
    for (const morvel::SimdLevel level : supported_levels()) {
        for (int trial = 0; trial < 60; ++trial) {
            const size_t n = 1 + static_cast<size_t>(trial * 977 % 6000);
            const std::vector<float> c = band_like(rng, n, 0.3f + 0.2f * static_cast<float>(trial % 9));
            BandScan s;
            scan_band(c.data(), static_cast<int32_t>(n), 0x0100, 0.5f, s);
            for (int table = 0; table < 3; ++table) {
                for (double lambda : {0.0, 0.11, 0.4}) {
                    std::vector<int16_t> fast, ref;
                    const RdBand a = rd_quantise_band(rd_quantiser_kernels_for(level), s, lambda, table, true, scratch, fast);
                    const RdBand b = rd_quantise_band_ref(s, lambda, table, true, ref);
                    ASSERT_EQ(fast, ref) << morvel::simd_name(level) << " trial " << trial << " table " << table;
                    ASSERT_EQ(a.codable, b.codable);
                    ASSERT_EQ(a.bits, b.bits);
                    ASSERT_EQ(a.distortion, b.distortion);
                    if (!a.codable) {
                        // Only mode 1 refuses: a magnitude beyond 8736 stays.
                        EXPECT_NE(table, 0);
                        continue;
                    }
                    double d = s.energy;
                    for (size_t i = 0; i < s.nonzero(); ++i) {
                        const int32_t q = s.value[i], v = fast[i];
                        EXPECT_TRUE(v == q || (std::abs(q) >= 2 && v == q - (q > 0 ? 1 : -1)) ||
                                    (v == 0 && std::abs(q) <= 2))
                            << q << " -> " << v;
                        const double u = s.magnitude[i], e = u - std::abs(v);
                        if (v != 0) d += e * e - u * u;
                    }
                    EXPECT_NEAR(a.distortion, d, 1e-3 * (1.0 + d));
                    const BandChoice choice{table == 0 ? 0 : 1, {s.count, s.position.data(), fast.data(), s.nonzero()}};
                    CodedBand coded;
                    ASSERT_TRUE(code_band_choices(&choice, 1, table == 2 ? 1 : 0, 0x0100, BandCoderOptions{}, coder, coded));
                    if (coded.band_code != kBandCodeAbsent) {
                        EXPECT_EQ(static_cast<int64_t>(coded.data_bits), a.bits);
                    }
                    EXPECT_LE(a.cost(lambda), rounded_cost(s, lambda, table, true) + 1e-6);
                    if (lambda == 0.0) {
                        EXPECT_TRUE(std::equal(fast.begin(), fast.end(), s.value.begin()));
                    }
                }
            }
        }
    }
}

// A scan like a sparse band's after rounding: gaps mostly short, some longer
// than one mode-0 run symbol codes (4372), values mostly 1 (long chains of
// them) and small, a few beyond the value tables and what mode 1 carries.
BandScan sparse_scan(std::mt19937 &rng, size_t n) {
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    BandScan s;
    s.position.resize(n);
    s.value.resize(n);
    s.magnitude.resize(n);
    int32_t p = -1;
    for (size_t i = 0; i < n; ++i) {
        const float g = u(rng), m = u(rng);
        p += 1 + (g < 0.4f ? 0 : g < 0.97f ? static_cast<int32_t>(rng() % 30) : static_cast<int32_t>(rng() % 9000));
        s.position[i] = p;
        const float magnitude = m < 0.7f ? 0.55f + u(rng) : m < 0.995f ? 20.0f * u(rng) : 9000.0f * u(rng);
        const int16_t q = static_cast<int16_t>(std::max(1.0f, std::floor(magnitude + 0.5f)));
        s.value[i] = rng() % 2 ? static_cast<int16_t>(-q) : q;
        s.magnitude[i] = magnitude;
        s.energy += static_cast<double>(magnitude) * magnitude;
    }
    s.kept = n;
    s.count = p + 1 + static_cast<int32_t>(rng() % 3 == 0 ? 0 : rng() % 100);
    return s;
}

// The decisions through the kernels of every instruction set, and through
// the plain kernels, give the plain chain's values, error and bits on scans
// of every count up to a few vectors past a 64-bit word of marks and some
// large ones; the values alone (rd_quantise_values) are its nonzero ones;
// each kernel gives its plain twin's output.
TEST(EncodeQuantiser, DecisionKernelsAndTheirChainMatchThePlainChain) {
    std::mt19937 rng(53);
    std::vector<size_t> counts;
    for (size_t n = 0; n <= 140; ++n) counts.push_back(n);
    for (size_t n : {1000u, 4099u, 30000u}) counts.push_back(n);
    std::vector<RdQuantiserKernels> records = {rd_quantiser_kernels_ref()};
    for (const morvel::SimdLevel level : supported_levels()) records.push_back(rd_quantiser_kernels_for(level));
    RdScratch scratch;  // one for every band, as the encoder keeps it
    for (size_t n : counts) {
        const BandScan s = sparse_scan(rng, n);
        for (int table = 0; table < 3; ++table) {
            for (double lambda : {0.05, 0.11, 0.4}) {
                std::vector<int16_t> ref;
                const RdBand b = rd_quantise_band_ref(s, lambda, table, n % 2 == 0, ref);
                for (size_t r = 0; r < records.size(); ++r) {
                    const RdQuantiserKernels &k = records[r];
                    std::vector<int16_t> values;
                    const RdBand a = rd_quantise_band(k, s, lambda, table, n % 2 == 0, scratch, values);
                    ASSERT_EQ(values, ref) << "record " << r << " count " << n << " table " << table;
                    ASSERT_EQ(a.codable, b.codable);
                    ASSERT_EQ(a.bits, b.bits);
                    ASSERT_EQ(std::memcmp(&a.distortion, &b.distortion, sizeof(double)), 0);
                    KeptValues kept;
                    ASSERT_EQ(rd_quantise_values(k, s, lambda, table, n % 2 == 0, scratch, kept), b.codable);
                    if (b.codable) {
                        std::vector<int16_t> nonzero;
                        std::copy_if(ref.begin(), ref.end(), std::back_inserter(nonzero),
                                     [](int16_t v) { return v != 0; });
                        ASSERT_EQ(std::vector<int16_t>(kept.value.begin(), kept.value.begin() + kept.count), nonzero);
                    }
                    // The kernels themselves against the plain ones.
                    std::vector<int16_t> stepped(n), plain_stepped(n);
                    const float weight = static_cast<float>(lambda);
                    ASSERT_EQ(k.step_values(s, table, weight, stepped.data()),
                              records[0].step_values(s, table, weight, plain_stepped.data()));
                    ASSERT_EQ(stepped, plain_stepped);
                    std::vector<uint64_t> marks((n + 63) / 64, ~uint64_t{0}), plain_marks((n + 63) / 64);
                    k.mark_drops(s, stepped.data(), table, weight, table != 0, marks.data());
                    records[0].mark_drops(s, stepped.data(), table, weight, table != 0, plain_marks.data());
                    ASSERT_EQ(marks, plain_marks) << "record " << r << " count " << n << " table " << table;
                }
            }
        }
    }
}

// A value beyond what mode 1 carries (8736) refuses the band in mode 1,
// unless one step toward zero brings it within.
TEST(EncodeQuantiser, ModeOneRefusesWhatItCannotCarry) {
    for (const auto &[value, codable] : {std::pair{8737.2f, true}, std::pair{8738.2f, false}}) {
        const std::vector<float> c = {0.0f, value, 1.0f};
        BandScan s;
        scan_band(c.data(), 3, 0x0100, 0.5f, s);
        RdScratch scratch;
        std::vector<int16_t> v;
        EXPECT_EQ(rd_quantise_band(s, 0.11, 1, true, scratch, v).codable, codable) << value;
        EXPECT_TRUE(rd_quantise_band(s, 0.11, 0, true, scratch, v).codable);
    }
}

TEST(EncodeStatistics, FastSumsOfSquaresMatchThePlainOneBitForBit) {
    std::mt19937 rng(47);
    for (const morvel::SimdLevel level : supported_levels()) {
        for (size_t n = 0; n < 300; n += 1 + n / 16) {
            for (size_t offset = 0; offset < 8; offset += 3) {
                const std::vector<float> c = band_like(rng, n + offset, 100.0f);
                const double fast = band_statistics_kernels_for(level).sum_of_squares(c.data() + offset, n);
                const double ref = band_statistics_kernels_ref().sum_of_squares(c.data() + offset, n);
                ASSERT_EQ(std::memcmp(&fast, &ref, sizeof fast), 0) << morvel::simd_name(level) << " " << n;
            }
        }
    }
}

}  // namespace
