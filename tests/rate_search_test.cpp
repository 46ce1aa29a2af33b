// The bin-width search: candidate widths and the rate estimate, the change
// tests and the correction factor, the outputs at either limit, the rounding
// of the output record, the hold, and the end of the bisection.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "ratecontrol/bin_width_search.h"
#include "ratecontrol/rate_model.h"
#include "tests/rate_test_support.h"
#include "tests/support/module.h"

namespace {

using morvel::BAND_COUNT;
using morvel::CURVE_POINTS;
using morvel::NO_DUMPS;
using morvel::RateModel;
using morvel::SearchStop;
using morvel::test::holds_pattern;
using morvel::test::rate_params;
using morvel::test::set_up_model;
using morvel::test::uniform_stats;
using morvel::test::untouched_result;

int32_t compute(RateModel &m, const BandStatistics &in, BinWidthResult &out) {
    return morvel::compute_bin_widths(m, in, out, NO_DUMPS);
}

TEST(RateCandidateWidths, LimitsAtTheEndsGeometricMeanBetweenClipWidthDropped) {
    const RateModel m = set_up_model(rate_params(720, 288, 2.0f));
    float w[BAND_COUNT];
    morvel::candidate_widths(m, 0.0f, w);
    for (int i = 0; i < BAND_COUNT; ++i) EXPECT_EQ(w[i], 0.1f) << i;
    morvel::candidate_widths(m, 1.0f, w);
    for (int i = 0; i < BAND_COUNT; ++i) EXPECT_EQ(w[i], m.bw_max[i] < m.bw_clip[i] ? m.bw_max[i] : 0.0f) << i;
    // Bands 24 and 27 reach their clip width exactly at t = 1.
    EXPECT_EQ(m.bw_max[24], m.bw_clip[24]);
    EXPECT_EQ(w[24], 0.0f);
    EXPECT_EQ(w[27], 0.0f);
    morvel::candidate_widths(m, 0.5f, w);
    EXPECT_FLOAT_EQ(w[39], static_cast<float>(std::sqrt(0.1 * 1.3)));
    EXPECT_FLOAT_EQ(w[33], static_cast<float>(std::sqrt(0.1 * 3.0)));
}

TEST(RateCandidateWidths, WidthEqualToClipWidthIsDroppedJustBelowIsKept) {
    RateModel m{};
    for (int i = 0; i < BAND_COUNT; ++i) m.bw_min[i] = m.bw_max[i] = 2.0f;
    for (int i = 0; i < BAND_COUNT; ++i) m.bw_clip[i] = i % 2 ? 2.0f : std::nextafter(2.0f, 3.0f);
    for (float t : {0.0f, 0.3f, 1.0f}) {
        float w[BAND_COUNT];
        morvel::candidate_widths(m, t, w);
        for (int i = 0; i < BAND_COUNT; ++i) EXPECT_EQ(w[i], i % 2 ? 0.0f : 2.0f) << "t " << t << " band " << i;
    }
}

// One live band (5) of one coefficient at width 1, so that its curve
// position is 10 x (2 + log_amp[5]).
RateModel single_band_model(float c0, float c1) {
    RateModel m{};
    m.log_top = 2.0f;
    m.points_per_decade = 10.0f;
    m.band_size[5] = 1;
    for (int j = 0; j < CURVE_POINTS; ++j) m.rate_curve[5][j] = 0.05f * static_cast<float>(j);
    m.rate_curve[5][0] = c0;
    m.rate_curve[5][1] = c1;
    return m;
}

float rate_at(RateModel &m, float log_amp) {
    float w[BAND_COUNT] = {};
    w[5] = 1.0f;
    m.log_amp[5] = log_amp;
    return morvel::estimate_rate(m, w);
}

TEST(RateEstimate, CurvePositionsInsideAndBeyondBothEnds) {
    RateModel m = single_band_model(0.1f, 0.2f);
    EXPECT_FLOAT_EQ(rate_at(m, 2.0f), 2.0f);                    // x = 40: c[40] itself
    EXPECT_FLOAT_EQ(rate_at(m, 2.5f), 2.0f + 5.0f * 0.05f);     // x = 45: along the last segment
    EXPECT_NEAR(rate_at(m, 0.05f), (1.0f + 1.05f) / 2, 1e-6);   // x = 20.5
    EXPECT_NEAR(rate_at(m, -1.9f), 0.2f, 1e-6);                 // x = 1
    EXPECT_EQ(rate_at(m, -2.5f), 0.0f);                         // x = -5: extrapolates to -0.4
    RateModel gentle = single_band_model(0.1f, 0.11f);
    EXPECT_NEAR(rate_at(gentle, -2.5f), 0.05f, 1e-6);           // x = -5: extrapolates to 0.05
    m.rate_factor = 2.0f;
    EXPECT_FLOAT_EQ(rate_at(m, 2.0f), 4.0f);
}

TEST(RateEstimate, DroppedAndEmptyBandsContributeNothing) {
    RateModel m = single_band_model(0.1f, 0.2f);
    for (int j = 0; j < CURVE_POINTS; ++j) m.rate_curve[6][j] = 1.0f;  // band 6 has no coefficients
    float w[BAND_COUNT] = {};
    w[6] = 1.0f;
    EXPECT_EQ(morvel::estimate_rate(m, w), 0.0f);
    w[6] = 0.0f;
    EXPECT_EQ(morvel::estimate_rate(m, w), 0.0f);  // band 5 dropped
}

// A band's statistic is its energy in whole units of its level's scale,
// truncated and saturated.
TEST(RateLoopOperations, StatisticIsTheEnergyInWholeUnitsSaturated) {
    struct Case {
        int band;
        double energy;
        uint16_t statistic;
    };
    const double top = 262144.0, low = 1024.0;  // the scales of level 0 and of the low band
    const Case cases[] = {
        {0, 0.0, 0},          {0, top - 1.0, 0},           {0, 7.0 * top, 7},    {0, 8.0 * top - 0.5, 7},
        {3, 65536.0, 1},      {39, 5.0 * low, 5},          {41, low * 65535.0, 65535},
        {41, low * 1e9, 65535}, {12, 16384.0 * 3.0, 3},    {30, 1024.0 * 2.0, 2},
    };
    for (const Case &c : cases)
        EXPECT_EQ(morvel::band_statistic_of(c.energy, c.band), c.statistic) << c.band << " " << c.energy;
}

// The loop's exact amplitudes agree with bw_compute's where the energy is
// what the statistic counts (its whole units and half a unit), and an energy
// under half a unit counts as half a unit, as a statistic of 0 does.
TEST(RateLoopOperations, ExactAmplitudesMeetTheStatisticsOnes) {
    for (const uint16_t statistic : {uint16_t{0}, uint16_t{1}, uint16_t{9}, uint16_t{4000}}) {
        RateModel m = set_up_model(rate_params(720, 288, 2.0f));
        BinWidthResult out = untouched_result();
        compute(m, uniform_stats(statistic), out);
        RateModel exact = m;
        double energy[BAND_COUNT];
        for (int i = 0; i < BAND_COUNT; ++i) energy[i] = (statistic + 0.5) * morvel::stat_norm[i];
        morvel::set_band_amplitudes(exact, energy);
        for (int i = 0; i < BAND_COUNT; ++i) EXPECT_EQ(exact.log_amp[i], m.log_amp[i]) << statistic << " " << i;
        if (statistic != 0) continue;
        for (int i = 0; i < BAND_COUNT; ++i) energy[i] = i % 2 ? 0.0 : 0.25 * morvel::stat_norm[i];
        morvel::set_band_amplitudes(exact, energy);
        for (int i = 0; i < BAND_COUNT; ++i) EXPECT_EQ(exact.log_amp[i], m.log_amp[i]) << "under half a unit " << i;
    }
    // Every decade of energy is half a decade of amplitude.
    RateModel m = set_up_model(rate_params(720, 288, 2.0f));
    double energy[BAND_COUNT];
    for (int i = 0; i < BAND_COUNT; ++i) energy[i] = 100.0 * morvel::stat_norm[i];
    morvel::set_band_amplitudes(m, energy);
    const float hundred = m.log_amp[7];
    energy[7] *= 100.0;
    morvel::set_band_amplitudes(m, energy);
    EXPECT_NEAR(m.log_amp[7] - hundred, 1.0f, 1e-5f);
}

// The uncorrected estimate takes widths in the output's unit (1/256, 0
// drops the band) and leaves the correction factor out.
TEST(RateLoopOperations, UncorrectedRateTakesOutputWidthsWithoutTheFactor) {
    RateModel m = single_band_model(0.1f, 0.2f);
    uint16_t widths[BAND_COUNT] = {};
    widths[5] = 256;  // a width of 1
    const float at_one = rate_at(m, 0.05f);
    EXPECT_EQ(morvel::uncorrected_rate(m, widths), static_cast<double>(at_one));
    m.rate_factor = 1.5f;  // divided out of the estimate as rounded to float
    EXPECT_NEAR(morvel::uncorrected_rate(m, widths), static_cast<double>(at_one), 1e-6);
    widths[5] = 2560;  // ten times as wide: a decade, ten points down the curve
    EXPECT_NEAR(morvel::uncorrected_rate(m, widths), (0.05 * 10.5), 1e-6);
    widths[5] = 0;
    EXPECT_EQ(morvel::uncorrected_rate(m, widths), 0.0);
}

TEST(RateChange, FirstCallAfterInitFiresBothTests) {
    for (int32_t change_hold : {0, 1}) {
        RateModel m = set_up_model(rate_params(720, 288, 2.0f, 1, change_hold));
        m.hold_count = -1;
        BinWidthResult out = untouched_result();
        const int32_t result = compute(m, uniform_stats(1000, 4.0f), out);
        EXPECT_EQ(m.rate_factor, 1.5f);
        EXPECT_EQ(out.change_flag, 1);
        EXPECT_EQ(out.zero_168, 0);
        EXPECT_EQ(out.reserved_170, morvel::test::UNTOUCHED_HALF);
        EXPECT_EQ(result, change_hold ? 7 : 0);
        EXPECT_EQ(m.hold_count, change_hold ? 7 : -1);
        EXPECT_EQ(holds_pattern(out), change_hold != 0);
        for (int i = 0; i < BAND_COUNT; ++i) EXPECT_EQ(m.last_stats[i], 1000.5f);
    }
}

// Statistics that move by less than a tenth (in the root of the summed
// squares) are no change; the test is strict.
TEST(RateChange, ThresholdOfOneTenth) {
    struct Case {
        uint16_t second;
        bool change;
    };
    const Case cases[] = {{1000, false}, {1100, false}, {1101, true}, {901, false}, {900, false}, {899, true}, {0, true}};
    for (const Case &c : cases) {
        RateModel m = set_up_model(rate_params(720, 288, 2.0f));
        BinWidthResult out = untouched_result();
        compute(m, uniform_stats(1000), out);
        m.rate_factor = 0.8f;
        out = untouched_result();
        compute(m, uniform_stats(c.second), out);
        EXPECT_EQ(out.change_flag == 1, c.change) << c.second;
        EXPECT_EQ(out.change_flag == morvel::test::UNTOUCHED_FLAG, !c.change) << c.second;
        EXPECT_EQ(m.rate_factor, c.change ? 1.5f : 0.8f) << c.second;
    }
}

TEST(RateFactor, AdaptsToTheMeasuredRateAtFullGainAboveAndHalfGainBelow) {
    struct Case {
        float target;
        float measured;
        float scale;
    };
    const Case cases[] = {
        {2.0f, 4.0f, 1.1f}, {2.0f, 1.0f, 39.0f / 40.0f}, {2.0f, 2.0f, 1.0f}, {2.0f, 0.0f, 1.0f},
        {2.0f, -3.0f, 1.0f}, {2.0f, 20.0f, 1.9f},       {0.0f, 1.0f, 1.0f}, {-1.0f, 1.0f, 1.0f},
    };
    for (const Case &c : cases) {
        RateModel m = set_up_model(rate_params(720, 288, c.target));
        BinWidthResult out = untouched_result();
        compute(m, uniform_stats(500), out);
        ASSERT_EQ(m.rate_factor, 1.5f);
        compute(m, uniform_stats(500, c.measured), out);
        EXPECT_FLOAT_EQ(m.rate_factor, 1.5f * c.scale) << c.target << " " << c.measured;
        EXPECT_TRUE(std::isfinite(m.rate_factor));
    }
}

// Upper limits: all bands of levels 0 to 3 but 25, 26, 28 and 29 dropped.
TEST(RateOutput, UpperLimitsThroughTheExport) {
    struct Expected {
        int band;
        uint16_t bin_width;
        uint16_t inv_bin_width;
    };
    const Expected kept[] = {
        {25, 3072, 85}, {26, 3072, 85}, {28, 3072, 85}, {29, 3072, 85}, {30, 998, 263},  {31, 1198, 219},
        {32, 1198, 219}, {33, 768, 341}, {34, 922, 284}, {35, 922, 284}, {36, 768, 341}, {37, 922, 284},
        {38, 922, 284}, {39, 333, 788}, {40, 399, 656}, {41, 399, 656},
    };
    uint16_t bin[BAND_COUNT] = {};
    uint16_t inv[BAND_COUNT] = {};
    for (const Expected &e : kept) {
        bin[e.band] = e.bin_width;
        inv[e.band] = e.inv_bin_width;
    }
    morvel::test::set_up_exported(rate_params(720, 288, 0.01f));
    const BandStatistics in = uniform_stats(65535);
    BinWidthResult out = untouched_result();
    EXPECT_EQ(MORVEL_EXPORTED(bw_compute)(&in, &out), 0);
    for (int i = 0; i < BAND_COUNT; ++i) {
        EXPECT_EQ(out.bin_width[i], bin[i]) << "band " << i;
        EXPECT_EQ(out.inv_bin_width[i], inv[i]) << "band " << i;
    }
    EXPECT_EQ(out.zero_168, 0);
    EXPECT_EQ(out.reserved_170, morvel::test::UNTOUCHED_HALF);
}

TEST(RateOutput, LowerLimitsThroughTheExport) {
    morvel::test::set_up_exported(rate_params(720, 288, 200.0f));
    const BandStatistics in = uniform_stats(0);
    BinWidthResult out = untouched_result();
    EXPECT_EQ(MORVEL_EXPORTED(bw_compute)(&in, &out), 0);
    for (int i = 0; i < BAND_COUNT; ++i) {
        EXPECT_EQ(out.bin_width[i], 26) << "band " << i;
        EXPECT_EQ(out.inv_bin_width[i], 10240) << "band " << i;
    }
}

// Widths fixed by limits that coincide: halves round away from zero, the
// record keeps the low 16 bits, and the reciprocal comes from the width.
TEST(RateOutput, RoundingAndLow16Bits) {
    struct Case {
        float width;
        uint16_t bin_width;
        uint16_t inv_bin_width;
    };
    const Case cases[] = {
        {128.5f / 256, 129, 2040},   // 128.5 rounds up
        {1.0f / 512, 1, 0},          // 0.5 rounds up; 524288 keeps no low bits
        {300.0f, 76800 - 65536, 3},  // 76800 wraps
        {256.0f, 0, 0},              // 65536 wraps to 0: no reciprocal
        {0.001f, 0, 0},              // 0.256 rounds to 0
        {0.0625f, 16, 16384},
        {2.0f / 3, 171, 1536},
    };
    RateModel m = set_up_model(rate_params(720, 288, 2.0f));
    for (int i = 0; i < BAND_COUNT; ++i) {
        const float w = cases[i % std::size(cases)].width;
        m.bw_min[i] = m.bw_max[i] = w;
        m.bw_clip[i] = 1000.0f;
    }
    BinWidthResult out = untouched_result();
    compute(m, uniform_stats(100), out);
    for (int i = 0; i < BAND_COUNT; ++i) {
        const Case &c = cases[i % std::size(cases)];
        EXPECT_EQ(out.bin_width[i], c.bin_width) << c.width;
        EXPECT_EQ(out.inv_bin_width[i], c.inv_bin_width) << c.width;
    }
}

// Ten calls after a change with the hold on: eight with the pattern, the
// ninth ends the hold, the tenth runs freely; the factor rests meanwhile
// although the measured rate is twice the target.
TEST(RateHold, TenCallsAfterAChange) {
    RateModel m = set_up_model(rate_params(720, 288, 2.0f, 1, 1));
    const BandStatistics in = uniform_stats(800, 4.0f);
    const int32_t expected[] = {7, 6, 5, 4, 3, 2, 1, 0, -1, -1};
    for (int call = 0; call < 10; ++call) {
        BinWidthResult out = untouched_result();
        EXPECT_EQ(compute(m, in, out), expected[call]) << "call " << call + 1;
        EXPECT_EQ(out.change_flag, call == 0 ? 1 : morvel::test::UNTOUCHED_FLAG) << "call " << call + 1;
        EXPECT_EQ(holds_pattern(out), call < 8) << "call " << call + 1;
        // The search of this call, run again: its widths are the output once
        // the hold is over, and its reciprocals are output throughout.
        float w[BAND_COUNT];
        morvel::search_bin_widths(m, w, NO_DUMPS);
        for (int i = 0; i < BAND_COUNT; ++i) {
            const auto bin = static_cast<uint16_t>(std::lround(w[i] * 256));
            if (call >= 8) {
                EXPECT_EQ(out.bin_width[i], bin) << "call " << call + 1 << " band " << i;
            }
            EXPECT_EQ(out.inv_bin_width[i], bin == 0 ? 0 : std::lround(1024 / w[i])) << "band " << i;
        }
        EXPECT_EQ(m.adapt_gain, call < 9 ? 0.0f : 0.1f) << "call " << call + 1;
        EXPECT_EQ(m.rate_factor, 1.5f) << "call " << call + 1;
    }
    BinWidthResult out = untouched_result();
    EXPECT_EQ(compute(m, in, out), -1);
    EXPECT_FLOAT_EQ(m.rate_factor, 1.5f * 1.1f);
}

TEST(RateHold, AChangeDuringTheHoldRestartsIt) {
    RateModel m = set_up_model(rate_params(720, 288, 2.0f, 1, 1));
    BinWidthResult out = untouched_result();
    for (int32_t expected : {7, 6, 5}) EXPECT_EQ(compute(m, uniform_stats(800), out), expected);
    EXPECT_EQ(compute(m, uniform_stats(2000), out), 7);
    EXPECT_TRUE(holds_pattern(out));
}

TEST(RateHold, WithoutChangeHoldTheResultIsZeroAndTheFlagStillSet) {
    RateModel m = set_up_model(rate_params(720, 288, 2.0f));
    BinWidthResult out = untouched_result();
    EXPECT_EQ(compute(m, uniform_stats(800), out), 0);
    EXPECT_EQ(out.change_flag, 1);
    EXPECT_FALSE(holds_pattern(out));
    out = untouched_result();
    EXPECT_EQ(compute(m, uniform_stats(5), out), 0);
    EXPECT_EQ(out.change_flag, 1);
    EXPECT_EQ(m.adapt_gain, 0.1f);
}

// A window of no width: no bisection step lands in it, the search stops once
// the midpoint rounds onto an end, and the widths of that midpoint stand.
TEST(RateSearch, WindowOfNoWidthEndsWhenTheIntervalIsExhausted) {
    RateModel m{};
    morvel::configure_rate_model(m, NO_DUMPS);
    m.rate_tolerance = 0.0f;
    morvel::init_rate_model(m, rate_params(720, 288, 2.0f));
    ASSERT_EQ(m.rate_low, m.rate_high);
    BinWidthResult out = untouched_result();
    compute(m, uniform_stats(3000), out);
    float w[BAND_COUNT];
    const morvel::SearchOutcome o = morvel::search_bin_widths(m, w, NO_DUMPS);
    EXPECT_EQ(o.stop, SearchStop::interval_exhausted);
    EXPECT_LE(o.steps, 160);
    float at_t[BAND_COUNT];
    morvel::candidate_widths(m, o.t, at_t);
    EXPECT_EQ(std::memcmp(w, at_t, sizeof w), 0);
    for (int i = 0; i < BAND_COUNT; ++i) EXPECT_EQ(out.bin_width[i], static_cast<uint16_t>(std::lround(w[i] * 256)));
}

// A window inside the step where band 0 is dropped at its clip width: the
// ends close in on the two floats around the step.
TEST(RateSearch, WindowInsideTheStepOfADroppedBand) {
    RateModel m = set_up_model(rate_params(720, 288, 2.0f));
    BinWidthResult out = untouched_result();
    compute(m, uniform_stats(1000), out);
    float kept = 0.0f, dropped = 1.0f;  // band 0 is kept at t = 0 and dropped at t = 1
    float w[BAND_COUNT];
    while (std::nextafter(kept, 1.0f) != dropped) {
        const float t = static_cast<float>((static_cast<double>(kept) + dropped) / 2);
        morvel::candidate_widths(m, t, w);
        (w[0] > 0.0f ? kept : dropped) = t;
    }
    morvel::candidate_widths(m, kept, w);
    const float r_kept = morvel::estimate_rate(m, w);
    morvel::candidate_widths(m, dropped, w);
    const float r_dropped = morvel::estimate_rate(m, w);
    ASSERT_GT(r_kept, r_dropped * 1.01f);
    m.rate_low = m.rate_high = (r_kept + r_dropped) / 2;
    const morvel::SearchOutcome o = morvel::search_bin_widths(m, w, NO_DUMPS);
    EXPECT_EQ(o.stop, SearchStop::interval_exhausted);
    EXPECT_TRUE(o.t == kept || o.t == dropped) << o.t;
}

TEST(RateSearch, InitBeforeConfigGivesZeroWidthsAndEnds) {
    for (float target : {2.0f, 0.0f, -1.0f}) {
        RateModel m{};
        morvel::init_rate_model(m, rate_params(720, 288, target));
        BinWidthResult out = untouched_result();
        for (int call = 0; call < 10; ++call) compute(m, uniform_stats(static_cast<uint16_t>(call * 100)), out);
        for (int i = 0; i < BAND_COUNT; ++i) {
            EXPECT_EQ(out.bin_width[i], 0);
            EXPECT_EQ(out.inv_bin_width[i], 0);
        }
    }
}

}  // namespace
