// The rate model's set-up: load-time values, the limits of bw_config, band
// sizes, table selection and the scaled curves of bw_init, and pictures too
// small for every band to have coefficients.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>

#include "ratecontrol/rate_model.h"
#include "ratecontrol/rate_tables.h"
#include "tests/rate_test_support.h"
#include "tests/support/module.h"

namespace {

using morvel::BAND_COUNT;
using morvel::CURVE_POINTS;
using morvel::RateModel;
using morvel::test::rate_params;

// T is deduced from the array and from the value, so both must have the same type: 0.0f for float
// fields, 0 for int32_t ones. A NaN element makes the result false, since it differs from
// everything.
template <typename T, int N>
bool all_equal(const T (&values)[N], T v) {
    for (const T &x : values)
        if (x != v) return false;
    return true;
}

TEST(RateModelLoad, ValueInitialisedModelHoldsTheLoadTimeValues) {
    // The braces matter to the zero checks below, as they value-initialise the whole model before
    // any set-up function has run.
    const RateModel m{};
    EXPECT_EQ(m.rate_factor, 1.0f);
    EXPECT_EQ(m.adapt_gain, 0.1f);
    EXPECT_EQ(m.adapt_gain_base, 0.1f);
    EXPECT_TRUE(all_equal(m.bw_min, 0.0f) && all_equal(m.bw_max, 0.0f) && all_equal(m.bw_clip, 0.0f));
    EXPECT_TRUE(all_equal(m.band_size, 0) && all_equal(m.band_fraction, 0.0f) && all_equal(m.log_norm, 0.0f));
    EXPECT_TRUE(all_equal(m.last_stats, 0.0f) && all_equal(m.log_amp, 0.0f) && all_equal(m.noise_floor, 0.0f));
    for (const auto &row : m.rate_curve) EXPECT_TRUE(all_equal(row, 0.0f));
    EXPECT_EQ(m.rate_tolerance, 0.0f);
    EXPECT_EQ(m.reset_threshold, 0.0f);
    EXPECT_EQ(m.hold_threshold, 0.0f);
    EXPECT_EQ(m.target_rate, 0.0f);
    EXPECT_EQ(m.rate_low, 0.0f);
    EXPECT_EQ(m.rate_high, 0.0f);
    EXPECT_EQ(m.log_top, 0.0f);
    EXPECT_EQ(m.points_per_decade, 0.0f);
    EXPECT_EQ(m.change_hold, 0);
    EXPECT_EQ(m.hold_count, 0);
}

TEST(RateConfig, LimitsAreEachProductRoundedOnceToFloat) {
    // Expected limits are written as hexadecimal floats where a decimal would name the wrong
    // neighbour. Band 30 is 0x1.f33332p+1f, one step below 3.9f, so a literal 3.9f would fail the
    // exact comparison.
    RateModel m{};
    EXPECT_EQ(morvel::configure_rate_model(m, morvel::NO_DUMPS), 0);
    EXPECT_TRUE(all_equal(m.bw_min, 0.1f));
    struct Case {
        int band;
        float bw_max;
        float bw_clip;
    };
    // Rounding the partial products as well would give 0x1.f33332p+3 for
    // bands 22 and 23.
    const Case cases[] = {
        {0, 700.0f, 80.0f},         {1, 0x1.a40002p+9f, 120.0f}, {2, 0x1.a40002p+9f, 120.0f},
        {3, 260.0f, 40.0f},         {4, 312.0f, 60.0f},          {6, 200.0f, 40.0f},
        {12, 65.0f, 30.0f},         {21, 13.0f, 10.0f},          {22, 0x1.f33334p+3f, 15.0f},
        {23, 0x1.f33334p+3f, 15.0f}, {24, 10.0f, 10.0f},         {25, 12.0f, 15.0f},
        {29, 12.0f, 15.0f},         {30, 0x1.f33332p+1f, 6.0f},  {31, 0x1.2b851ep+2f, 9.0f},
        {33, 3.0f, 6.0f},           {38, 0x1.cccccep+1f, 9.0f},           {39, 0x1.4cccccp+0f, 4.0f},
        {40, 0x1.8f5c2ap+0f, 6.0f}, {41, 0x1.8f5c2ap+0f, 6.0f},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(m.bw_max[c.band], c.bw_max) << "band " << c.band;
        EXPECT_EQ(m.bw_clip[c.band], c.bw_clip) << "band " << c.band;
    }
    // U and V of one position share their limits; the low band repeats the
    // level-4 diagonal factors with level entry 5.
    for (int i = 0; i < BAND_COUNT; i += 3) {
        EXPECT_EQ(m.bw_max[i + 1], m.bw_max[i + 2]) << i;
        EXPECT_EQ(m.bw_clip[i + 1], m.bw_clip[i + 2]) << i;
    }
    EXPECT_EQ(m.rate_tolerance, 0.05f);
    // Written as a float product on purpose: 0.1f * 0.1f rounds to the float one step above 0.01f,
    // so the literal 0.01f would not compare equal.
    EXPECT_EQ(m.reset_threshold, 0.1f * 0.1f);
    EXPECT_EQ(m.hold_threshold, 0.1f * 0.1f);

    // Configuring a copy of a configured model must change no byte, so the limits are set afresh
    // and not scaled from their earlier values.
    RateModel again = m;
    morvel::configure_rate_model(again, morvel::NO_DUMPS);
    EXPECT_EQ(std::memcmp(&again, &m, sizeof m), 0);
}

TEST(RateConfig, EveryUpperLimitOfLevelsZeroToThreeReachesItsClipWidthExceptFourChromaBands) {
    RateModel m{};
    morvel::configure_rate_model(m, morvel::NO_DUMPS);
    for (int i = 0; i < 30; ++i) {
        // In these four bands the limit is 12 and the clip width 15. Their luma neighbours 24 and
        // 27 have 10 for both, which counts as reaching it.
        const bool below_clip = i == 25 || i == 26 || i == 28 || i == 29;
        EXPECT_EQ(m.bw_max[i] < m.bw_clip[i], below_clip) << "band " << i;
    }
    for (int i = 30; i < BAND_COUNT; ++i) EXPECT_LT(m.bw_max[i], m.bw_clip[i]) << "band " << i;
}

TEST(RateBandSizes, Picture720x288) {
    int32_t size[BAND_COUNT];
    morvel::compute_band_sizes(720, 288, size);
    struct Group {
        int32_t coefficients;
        std::initializer_list<int> bands;
    };
    // Each split halves a side, and an odd side divides unevenly: 45 columns give 22 and 23, and
    // the chroma's 23 give 11 and 12. That is why bands at the same level can differ in size.
    const Group groups[] = {
        {360 * 288, {0}},
        {180 * 288, {1, 2}},
        {180 * 144, {3, 6, 9}},
        {90 * 144, {4, 5, 7, 8, 10, 11}},
        {90 * 72, {12, 15, 18}},
        {45 * 72, {13, 14, 16, 17, 19, 20}},
        {45 * 36, {21, 24, 27}},
        {22 * 36, {22, 23, 25, 26}},
        {23 * 36, {28, 29}},
        {22 * 18, {30, 33}},
        {11 * 18, {31, 32, 34, 35}},
        {23 * 18, {36, 39}},
        {12 * 18, {37, 38, 40, 41}},
    };
    int covered = 0;
    for (const Group &g : groups) {
        for (int band : g.bands) {
            EXPECT_EQ(size[band], g.coefficients) << "band " << band;
            ++covered;
        }
    }
    // A band dropped from the table above would otherwise go unchecked without notice.
    EXPECT_EQ(covered, BAND_COUNT);
}

TEST(RateBandSizes, Picture720x240) {
    int32_t size[BAND_COUNT];
    morvel::compute_band_sizes(720, 240, size);
    EXPECT_EQ(size[0], 360 * 240);
    // 12 columns by 15 rows, the 240 lines having been halved four times.
    EXPECT_EQ(size[40], 180);
    EXPECT_EQ(size[41], 180);
}

// The luma bands tile the picture and each chroma component a picture of
// half the width, rounded up, whatever the size.
TEST(RateBandSizes, ComponentsTileTheirPlanesAtAnySize) {
    const uint32_t sizes[][2] = {{720, 288}, {721, 289}, {33, 9}, {32, 8}, {1, 1},         {2, 3},
                                 {0, 288},   {720, 0},   {1919, 1}, {1, 1079}, {65535, 65535}, {65534, 1}};
    for (const auto &wh : sizes) {
        int32_t size[BAND_COUNT];
        morvel::compute_band_sizes(wh[0], wh[1], size);
        // The sums need 64 bits: 65535 * 65535 = 4294836225 does not fit int32_t. A single band
        // still does, as the largest is at most 32768 * 65535 = 2147450880.
        int64_t sum[3] = {0, 0, 0};
        for (int i = 0; i < BAND_COUNT; ++i) {
            EXPECT_GE(size[i], 0);
            // The remainder picks the component: 0 is luma, 1 and 2 are the chroma pair.
            sum[i % 3] += size[i];
        }
        for (int i = 1; i < BAND_COUNT; i += 3) EXPECT_EQ(size[i], size[i + 1]);
        const int64_t w = wh[0], h = wh[1];
        EXPECT_EQ(sum[0], w * h) << w << " x " << h;
        // The half width is rounded up before it is multiplied: 721 x 289 has chroma planes of 361
        // x 289.
        EXPECT_EQ(sum[1], (w + 1) / 2 * h) << w << " x " << h;
        EXPECT_EQ(sum[2], (w + 1) / 2 * h) << w << " x " << h;
    }
}

TEST(RateBandSizes, EveryBandHasCoefficientsFrom33x9On) {
    auto smallest = [](uint32_t w, uint32_t h) {
        int32_t size[BAND_COUNT];
        morvel::compute_band_sizes(w, h, size);
        int32_t least = size[0];
        for (int32_t s : size) least = s < least ? s : least;
        return least;
    };
    EXPECT_GT(smallest(33, 9), 0);
    // A width of 32 leaves 16 chroma columns, halved to 8, 4, 2 and 1, and splitting that single
    // column leaves one side with none. At 33 there are 17, going 9, 5, 3, 2, so the last split
    // gives 1 and 1. Height fails the same way at 8 lines.
    EXPECT_EQ(smallest(32, 9), 0);
    EXPECT_EQ(smallest(33, 8), 0);
}

TEST(RateInit, RateTableSelection) {
    struct Case {
        int32_t rate_table;
        int table;
    };
    // Only 1 and 2 select the first two tables; every other value tried, including zero and
    // negative ones, falls to the third.
    const Case cases[] = {{1, 0}, {2, 1}, {3, 2}, {0, 2}, {-1, 2}, {4, 2}, {INT32_MIN, 2}};
    for (const Case &c : cases) {
        // Compares addresses, so the function must return the table itself and not a copy with
        // equal content.
        EXPECT_EQ(&morvel::select_rate_table(c.rate_table), &morvel::kRateTables[c.table]) << c.rate_table;
        // Band 0 of a 720 x 288 picture is half of it: the curve is the table
        // row times exactly 0.5.
        const RateModel m = morvel::test::set_up_model(rate_params(720, 288, 2.0f, c.rate_table));
        for (int j = 0; j < CURVE_POINTS; ++j) {
            // Exact equality is fair here because multiplying by 0.5 changes only the exponent and
            // rounds nothing.
            EXPECT_EQ(m.rate_curve[0][j], morvel::kRateTables[c.table][0][j] * 0.5f) << c.rate_table;
        }
    }
}

TEST(RateInit, WindowAxisGeometryAndCurves) {
    RateModel m{};
    morvel::configure_rate_model(m, morvel::NO_DUMPS);
    // These four fields are set to values that init would not produce, so the checks at the end
    // can tell what it resets from what it leaves alone.
    m.rate_factor = 0.7f;
    m.last_stats[5] = 3.0f;
    m.hold_count = 4;
    m.adapt_gain = 0.0f;
    EXPECT_EQ(morvel::init_rate_model(m, rate_params(720, 288, 2.0f, 2, 9, 0)), 0);
    EXPECT_EQ(m.target_rate, 2.0f);
    EXPECT_EQ(m.rate_low, 1.9f);
    EXPECT_EQ(m.rate_high, 2.1f);
    EXPECT_EQ(m.log_top, 2.0f);
    EXPECT_EQ(m.points_per_decade, 10.0f);
    EXPECT_EQ(m.band_fraction[0], 0.5f);
    // Shares are relative to the luma picture for chroma as well: band 1 has 180 * 288 of 720 *
    // 288 coefficients, a quarter.
    EXPECT_EQ(m.band_fraction[1], 0.25f);
    // 414 is 23 * 18, the size of band 39, and 207360 is 720 * 288. This division is not exact in
    // binary, so a few units in the last place are allowed.
    EXPECT_FLOAT_EQ(m.band_fraction[39], 414.0f / 207360.0f);
    EXPECT_FLOAT_EQ(m.log_norm[0], static_cast<float>(std::log10(262144.0 / 103680.0)));
    EXPECT_FLOAT_EQ(m.log_norm[39], static_cast<float>(std::log10(1024.0 / 414.0)));
    for (int i = 0; i < BAND_COUNT; ++i) {
        for (int j = 0; j < CURVE_POINTS; ++j) {
            // The table index is 1 because rate_table is 2. For shares that are not powers of two
            // the product rounds, hence the tolerant comparison.
            EXPECT_FLOAT_EQ(m.rate_curve[i][j], morvel::kRateTables[1][i][j] * m.band_fraction[i]);
        }
    }
    // The rate factor and the last statistics go back to their load-time values with every init.
    EXPECT_EQ(m.rate_factor, 1.0f);
    EXPECT_TRUE(all_equal(m.last_stats, 0.0f));
    EXPECT_EQ(m.change_hold, 9);
    // Neither the hold nor the gain in effect belong to the set-up.
    EXPECT_EQ(m.hold_count, 4);
    EXPECT_EQ(m.adapt_gain, 0.0f);
    EXPECT_EQ(m.adapt_gain_base, 0.1f);
}

TEST(RateInit, RepeatingTheSameInitGivesTheSameModel) {
    RateModel once = morvel::test::set_up_model(rate_params(704, 576, 1.5f, 3));
    RateModel twice = once;
    morvel::init_rate_model(twice, rate_params(704, 576, 1.5f, 3));
    EXPECT_EQ(std::memcmp(&once, &twice, sizeof once), 0);
    // A different size in between is forgotten as well.
    morvel::init_rate_model(twice, rate_params(352, 288, 4.0f, 1));
    morvel::init_rate_model(twice, rate_params(704, 576, 1.5f, 3));
    EXPECT_EQ(std::memcmp(&once, &twice, sizeof once), 0);
}

TEST(RateInit, NoAdaptZeroesBothGainsForGood) {
    RateModel m{};
    morvel::configure_rate_model(m, morvel::NO_DUMPS);
    EXPECT_EQ(morvel::init_rate_model(m, rate_params(720, 288, 2.0f, 1, 0, 0)), 0);
    EXPECT_EQ(m.adapt_gain, 0.1f);
    EXPECT_EQ(m.adapt_gain_base, 0.1f);
    // A nonzero value is returned as it came and clears the base gain as well as the gain in
    // effect.
    EXPECT_EQ(morvel::init_rate_model(m, rate_params(720, 288, 2.0f, 1, 0, 5)), 5);
    EXPECT_EQ(m.adapt_gain, 0.0f);
    EXPECT_EQ(m.adapt_gain_base, 0.0f);
    EXPECT_EQ(morvel::init_rate_model(m, rate_params(720, 288, 2.0f, 1, 0, 0)), 0);
    // The base stays at zero although no_adapt is 0 again, because init does not restore it. Tests
    // that share a model or the library must not pass a nonzero value before others that need
    // adaptation.
    EXPECT_EQ(m.adapt_gain_base, 0.0f);
    EXPECT_EQ(morvel::init_rate_model(m, rate_params(720, 288, 2.0f, 1, 0, -3)), -3);
}

TEST(RateInit, InitBeforeConfigLeavesAWindowOfNoWidth) {
    RateModel m{};
    morvel::init_rate_model(m, rate_params(720, 288, 2.0f));
    // The tolerance comes from bw_config and is still 0, so both ends fall on the target itself.
    EXPECT_EQ(m.rate_low, 2.0f);
    EXPECT_EQ(m.rate_high, 2.0f);
}

// Empty bands have no share and no scale term; nothing that is not a finite
// number enters the model, whatever the size.
TEST(RateInit, PicturesTooSmallForSomeBandsStayFinite) {
    // Covers a picture with no area, where a share would be 0 / 0, sizes at which only some bands
    // are empty, and 65535 x 65535, whose area exceeds a signed 32-bit integer.
    const uint16_t sizes[][2] = {{0, 288}, {720, 0}, {0, 0}, {32, 288}, {720, 8}, {1, 1}, {2, 2}, {65535, 65535}};
    for (const auto &wh : sizes) {
        const RateModel m = morvel::test::set_up_model(rate_params(wh[0], wh[1], 2.0f));
        for (int i = 0; i < BAND_COUNT; ++i) {
            EXPECT_TRUE(std::isfinite(m.band_fraction[i]) && std::isfinite(m.log_norm[i]));
            // Dividing by an empty band's size would make the logarithm term infinite, so both
            // terms must be exactly 0 instead.
            if (m.band_size[i] == 0) {
                EXPECT_EQ(m.band_fraction[i], 0.0f) << wh[0] << " x " << wh[1] << " band " << i;
                EXPECT_EQ(m.log_norm[i], 0.0f) << wh[0] << " x " << wh[1] << " band " << i;
            }
            for (float c : m.rate_curve[i]) EXPECT_TRUE(std::isfinite(c));
        }
    }
}

TEST(RateInit, ExportReturnsNoAdapt) {
    // A nonzero no_adapt would freeze the library-wide factor for every later
    // test, so only the zero case goes through the module.
    const RateInitParams p = rate_params(720, 288, 2.0f);
    // The native calls in NoAdaptZeroesBothGainsForGood cover nonzero values; this one shows that
    // the export hands the return value on.
    EXPECT_EQ(MORVEL_EXPORTED(bw_init)(&p), 0);
}

}  // namespace
