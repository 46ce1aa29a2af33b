// RGB to Y, U, V as the inverse of the decoder's conversion: a pixel pair of
// one colour comes back exactly through the decoder's own pixel conversion, a
// pair of two colours shares the mean of their chroma and each pixel's luma
// makes up for it; the vectorised rows against the plain ones.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "encode/colour.h"
#include "encode/colour_kernels.h"
#include "reconstruct/bitmap.h"
#include "tests/support/simd.h"

namespace {

using namespace morvel::encode;

struct Picture {
    int32_t width, height;
    std::vector<uint8_t> rgb;
    RgbView view() const { return {rgb.data(), width, height, static_cast<size_t>(3 * width)}; }
};

FieldPlanes convert(const Picture &p) {
    FieldPlanes planes;
    planes.resize(p.width, p.height);
    rgb_to_field(p.view(), 0, 1, planes);
    return planes;
}

// Every channel value from 1 to 254 (the decoder's output range) survives the
// round trip when both pixels of a pair have the same colour; an odd row's last
// pixel keeps its own chroma and comes back too.
TEST(EncodeColour, OneColourPairsComeBackExactly) {
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> channel(1, 254);
    Picture p{7, 300, {}};
    p.rgb.resize(3 * 7 * 300);
    for (int32_t r = 0; r < p.height; ++r) {
        for (int32_t k = 0; k < 4; ++k) {
            const uint8_t c[3] = {static_cast<uint8_t>(channel(rng)), static_cast<uint8_t>(channel(rng)),
                                  static_cast<uint8_t>(channel(rng))};
            for (int32_t x = 2 * k; x < std::min(2 * k + 2, p.width); ++x)
                for (int ch = 0; ch < 3; ++ch) p.rgb[(r * p.width + x) * 3 + ch] = c[ch];
        }
    }
    // The extremes of each channel, too.
    for (int ch = 0; ch < 3; ++ch) p.rgb[ch] = p.rgb[3 + ch] = ch == 0 ? 1 : 254;
    const FieldPlanes planes = convert(p);
    for (int32_t r = 0; r < p.height; ++r) {
        for (int32_t x = 0; x < p.width; ++x) {
            const size_t c = static_cast<size_t>(r) * planes.chroma_width() + x / 2;
            const morvel::PixelBgr px =
                morvel::convert_pixel(planes.y[static_cast<size_t>(r) * p.width + x], planes.u[c], planes.v[c]);
            const uint8_t *want = &p.rgb[(r * p.width + x) * 3];
            ASSERT_EQ(px.r, want[0]) << r << "," << x;
            ASSERT_EQ(px.g, want[1]) << r << "," << x;
            ASSERT_EQ(px.b, want[2]) << r << "," << x;
        }
    }
}

// A pair of two colours: each pixel keeps its own luma term, the pair the
// mean chroma, so the two decoded pixels average to the two inputs' average
// (to rounding), and a grey pair stays grey.
TEST(EncodeColour, TwoColourPairSharesTheMeanChroma) {
    Picture p{2, 1, {200, 40, 90, 20, 180, 60}};
    const FieldPlanes a = convert(p);
    const morvel::PixelBgr p0 = morvel::convert_pixel(a.y[0], a.u[0], a.v[0]);
    const morvel::PixelBgr p1 = morvel::convert_pixel(a.y[1], a.u[0], a.v[0]);
    EXPECT_NEAR((p0.r + p1.r) / 2.0, (200 + 20) / 2.0, 1.0);
    EXPECT_NEAR((p0.g + p1.g) / 2.0, (40 + 180) / 2.0, 1.0);
    EXPECT_NEAR((p0.b + p1.b) / 2.0, (90 + 60) / 2.0, 1.0);

    Picture grey{2, 1, {30, 30, 30, 220, 220, 220}};
    const FieldPlanes g = convert(grey);
    EXPECT_NEAR(g.u[0], 0.0f, 1e-4f);
    EXPECT_NEAR(g.v[0], 0.0f, 1e-4f);
    EXPECT_NEAR(g.y[0], 30.0f / 1.164f - 112.0f, 1e-3f);
}

// With the shared chroma, each pixel's luma leaves no error on the mean of
// its three channels (before the decoder's rounding): the least squared
// error the pair's shared chroma allows, clearly less than each pixel's own
// luma term leaves.
TEST(EncodeColour, LumaMakesUpForTheSharedChroma) {
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> channel(0, 255);
    Picture p{64, 16, {}};
    for (int i = 0; i < 64 * 16 * 3; ++i) p.rgb.push_back(static_cast<uint8_t>(channel(rng)));
    const FieldPlanes planes = convert(p);
    double worst = 0.0, compensated = 0.0, own = 0.0;
    for (int32_t x = 0; x < 64 * 16; ++x) {
        const int32_t row = x / 64, column = x % 64;
        const size_t c = static_cast<size_t>(row) * 32 + column / 2;
        const double u = planes.u[c], v = planes.v[c];
        const double e = (planes.y[x] + 112.0) * 1.164;
        const uint8_t *want = &p.rgb[3 * x];
        const double err[3] = {e + 1.596 * v - want[0], e - 0.391 * u - 0.813 * v - want[1], e + 2.018 * u - want[2]};
        worst = std::max(worst, std::fabs(err[0] + err[1] + err[2]));
        // The pixel's own luma term, which gives its colour back exactly with
        // its own chroma.
        const double e_own = (want[1] + 0.391 / 2.018 * want[2] + 0.813 / 1.596 * want[0]) /
                             (1.0 + 0.391 / 2.018 + 0.813 / 1.596);
        for (double d : err) {
            compensated += d * d;
            own += (d + e_own - e) * (d + e_own - e);
        }
    }
    EXPECT_LT(worst, 2e-3);
    EXPECT_LT(compensated, 0.9 * own);
}

// Fast rows and plain rows give the same bits at every width, from rows that
// start anywhere in memory, in every instruction set.
TEST(EncodeColour, FastRowsMatchThePlainOnesBitForBit) {
    std::mt19937 rng(8);
    std::uniform_int_distribution<int> channel(0, 255);
    for (const morvel::SimdLevel level : morvel::test::supported_levels()) {
        for (int32_t width = 1; width <= 800; ++width) {
            const int32_t rows = 3, offset = width % 7;
            std::vector<uint8_t> bytes(static_cast<size_t>(offset) + 3 * width * rows + 5);
            for (uint8_t &b : bytes) b = static_cast<uint8_t>(channel(rng));
            const RgbView view{bytes.data() + offset, width, rows, static_cast<size_t>(3 * width + 1)};
            FieldPlanes fast, ref;
            fast.resize(width, 2);
            ref.resize(width, 2);
            rgb_to_field(colour_kernels_for(level), view, 0, 2, fast);
            rgb_to_field(colour_kernels_ref(), view, 0, 2, ref);
            using morvel::test::same_bits;
            ASSERT_TRUE(same_bits(fast.y, ref.y) && same_bits(fast.u, ref.u) && same_bits(fast.v, ref.v))
                << morvel::simd_name(level) << " width " << width;
        }
    }
}

// Row selection: a field takes every second picture row from the first one
// asked for.
TEST(EncodeColour, FieldTakesEverySecondRow) {
    Picture p{2, 4, {}};
    for (int r = 0; r < 4; ++r)
        for (int i = 0; i < 6; ++i) p.rgb.push_back(static_cast<uint8_t>(50 * (r + 1)));
    FieldPlanes planes;
    planes.resize(2, 2);
    rgb_to_field(p.view(), 1, 2, planes);
    EXPECT_NEAR(planes.y[0], 100.0f / 1.164f - 112.0f, 1e-3f);
    EXPECT_NEAR(planes.y[2], 200.0f / 1.164f - 112.0f, 1e-3f);
}

}  // namespace
