// Long random sequences of rate-control calls: the hold follows its table,
// output widths stay inside their limits or are 0, the search ends where it
// says it ends, and the module computes exactly what the internal operations
// compute on a model of their own.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>

#include "ratecontrol/bin_width_search.h"
#include "ratecontrol/rate_model.h"
#include "tests/rate_test_support.h"
#include "tests/support/module.h"

namespace {

using morvel::BAND_COUNT;
using morvel::NO_DUMPS;
using morvel::RateModel;
using morvel::SearchStop;
using morvel::test::untouched_result;

// A small generator of our own, so that every platform sees the same calls.
struct Rng {
    uint32_t state;
    uint32_t next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    uint32_t below(uint32_t n) { return next() % n; }
    float unit() { return static_cast<float>(next() >> 8) / 16777216.0f; }
    bool chance(float p) { return unit() < p; }
    // Log-uniform between lo and hi.
    float spread(float lo, float hi) { return lo * std::pow(hi / lo, unit()); }
};

RateInitParams random_params(Rng &rng, bool allow_no_adapt) {
    static const uint16_t widths[] = {720, 704, 352, 1920, 33, 32, 16, 1, 0};
    static const uint16_t heights[] = {288, 240, 576, 1080, 9, 8, 4, 1, 0};
    RateInitParams p;
    p.width = rng.chance(0.7f) ? widths[rng.below(4)]
                               : rng.chance(0.5f) ? widths[rng.below(9)] : static_cast<uint16_t>(rng.below(4000));
    p.height = rng.chance(0.7f) ? heights[rng.below(4)]
                                : rng.chance(0.5f) ? heights[rng.below(9)] : static_cast<uint16_t>(rng.below(2000));
    const uint32_t target_kind = rng.below(20);
    p.target_rate = target_kind == 0 ? 0.0f : target_kind == 1 ? -rng.spread(0.01f, 5.0f) : rng.spread(0.005f, 50.0f);
    p.rate_table = static_cast<int32_t>(rng.below(6)) - 1;
    p.change_hold = rng.chance(0.5f) ? 0 : static_cast<int32_t>(rng.below(3)) + 1;
    p.no_adapt = allow_no_adapt && rng.chance(0.05f) ? 1 : 0;
    return p;
}

// Like the previous picture, a little off, or anything at all.
void next_stats(Rng &rng, BandStatistics &in, float target) {
    const uint32_t kind = rng.below(10);
    for (int i = 0; i < BAND_COUNT; ++i) {
        if (kind < 3) continue;
        if (kind < 6) {
            const double moved = in.stats[i] * (0.97 + 0.06 * rng.unit());
            in.stats[i] = static_cast<uint16_t>(moved > 65535.0 ? 65535.0 : moved);
        } else {
            in.stats[i] = static_cast<uint16_t>(rng.spread(1.0f, 65536.0f) - 1.0f);
        }
    }
    const uint32_t rate_kind = rng.below(20);
    in.measured_rate = rate_kind == 0 ? 0.0f : rate_kind == 1 ? -1.0f : std::fabs(target) * rng.spread(0.3f, 3.0f);
}

// What the hold table says the call must give, from the hold count before it.
struct HoldExpectation {
    int32_t result;
    int32_t hold_count;
    bool pattern;
    bool free_gain;
};

HoldExpectation expected_hold(int32_t change_hold, int32_t hold_before, bool hold_change) {
    int32_t h = hold_change && change_hold != 0 ? 8 : hold_before;
    if (change_hold == 0) return {0, h, false, true};
    if (h < 0) return {h, h, false, true};
    const bool pattern = h > 0;
    --h;
    return {h, h, pattern, false};
}

// Returns how the search of the call ended.
SearchStop check_call(RateModel &m, Rng &rng, const BandStatistics &in, bool first_after_init, int call) {
    SCOPED_TRACE(testing::Message() << "call " << call);
    const int32_t hold_before = m.hold_count;
    BinWidthResult out = untouched_result();
    const int32_t result = morvel::compute_bin_widths(m, in, out, NO_DUMPS);

    EXPECT_TRUE(out.change_flag == 1 || out.change_flag == morvel::test::UNTOUCHED_FLAG);
    const bool hold_change = out.change_flag == 1;
    if (first_after_init) {
        EXPECT_TRUE(hold_change);
    }
    const HoldExpectation e = expected_hold(m.change_hold, hold_before, hold_change);
    EXPECT_EQ(result, e.result);
    EXPECT_EQ(m.hold_count, e.hold_count);
    EXPECT_EQ(morvel::test::holds_pattern(out), e.pattern);
    EXPECT_EQ(m.adapt_gain, e.free_gain ? m.adapt_gain_base : 0.0f);
    EXPECT_EQ(out.zero_168, 0);
    EXPECT_EQ(out.reserved_170, morvel::test::UNTOUCHED_HALF);

    EXPECT_TRUE(std::isfinite(m.rate_factor));
    for (float a : m.log_amp) EXPECT_TRUE(std::isfinite(a));

    // The same search again, from the state the call left behind.
    float w[BAND_COUNT];
    const morvel::SearchOutcome o = morvel::search_bin_widths(m, w, NO_DUMPS);
    EXPECT_TRUE(std::isfinite(o.rate));
    EXPECT_LE(o.steps, 200);
    switch (o.stop) {
    case SearchStop::upper_limits:
        EXPECT_EQ(o.t, 1.0f);
        EXPECT_GE(o.rate, m.rate_low);
        break;
    case SearchStop::lower_limits:
        EXPECT_EQ(o.t, 0.0f);
        EXPECT_LE(o.rate, m.rate_high);
        break;
    case SearchStop::in_window:
        EXPECT_GE(o.rate, m.rate_low);
        EXPECT_LE(o.rate, m.rate_high);
        EXPECT_GE(o.steps, 1);
        break;
    case SearchStop::interval_exhausted:
        EXPECT_GE(o.steps, 1);
        break;
    }
    for (int i = 0; i < BAND_COUNT; ++i) {
        if (w[i] != 0.0f) {
            EXPECT_GE(w[i], m.bw_min[i]) << "band " << i;
            EXPECT_LE(w[i], m.bw_max[i]) << "band " << i;
            EXPECT_LT(w[i], m.bw_clip[i]) << "band " << i;
        }
        if (!e.pattern) {
            EXPECT_EQ(out.bin_width[i] == 0, w[i] == 0.0f) << "band " << i;
            EXPECT_NEAR(out.bin_width[i] / 256.0, w[i], 1.0 / 512 + 1e-6) << "band " << i;
        }
        if (w[i] != 0.0f) {
            EXPECT_NEAR(out.inv_bin_width[i], 1024.0 / w[i], 0.5 + 1e-6) << "band " << i;
        } else {
            EXPECT_EQ(out.inv_bin_width[i], 0) << "band " << i;
        }
    }

    // The estimate never rises as t grows.
    const float ta = rng.unit(), tb = rng.unit();
    float wa[BAND_COUNT], wb[BAND_COUNT];
    morvel::candidate_widths(m, ta < tb ? ta : tb, wa);
    morvel::candidate_widths(m, ta < tb ? tb : ta, wb);
    EXPECT_GE(morvel::estimate_rate(m, wa), morvel::estimate_rate(m, wb));
    return o.stop;
}

void run_random_sequence(uint32_t seed, bool configured, int calls) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    Rng rng{seed};
    RateModel m{};
    if (configured) morvel::configure_rate_model(m, NO_DUMPS);
    BandStatistics in = morvel::test::uniform_stats(0);
    bool first_after_init = true;
    int stops[4] = {0, 0, 0, 0};
    morvel::init_rate_model(m, random_params(rng, true));
    for (int call = 0; call < calls; ++call) {
        if (rng.chance(0.03f)) {
            morvel::init_rate_model(m, random_params(rng, true));
            first_after_init = true;
        }
        next_stats(rng, in, m.target_rate);
        ++stops[static_cast<int>(check_call(m, rng, in, first_after_init, call))];
        first_after_init = false;
        if (testing::Test::HasFailure()) return;
    }
    // The sequence is only worth its length if it reaches every end of the
    // search; with zero limits no bisection can start.
    EXPECT_GT(stops[static_cast<int>(SearchStop::upper_limits)], 0);
    EXPECT_GT(stops[static_cast<int>(SearchStop::lower_limits)], 0);
    if (configured) {
        EXPECT_GT(stops[static_cast<int>(SearchStop::in_window)], 0);
        EXPECT_GT(stops[static_cast<int>(SearchStop::interval_exhausted)], 0);
    }
}

TEST(RateRandom, LongSequencesKeepTheInvariants) {
    for (uint32_t seed : {1u, 77u, 4242u}) run_random_sequence(seed, true, 3000);
}

TEST(RateRandom, SequenceWithoutConfigKeepsTheInvariants) { run_random_sequence(9u, false, 500); }

// The exports on the library-wide model against the internal operations on a
// model of our own: the same results, byte for byte. (No nonzero no_adapt:
// it would freeze the library-wide factor for every later test.)
TEST(RateRandom, ExportsComputeWhatTheInternalOperationsCompute) {
    morvel::test::ScopedWorkDirectory dir("rate-random-exports");
    Rng rng{31337u};
    RateModel m{};
    EXPECT_EQ(MORVEL_EXPORTED(bw_config)(), morvel::configure_rate_model(m, NO_DUMPS));
    BandStatistics in = morvel::test::uniform_stats(0);
    for (int call = 0; call < 400; ++call) {
        if (call == 0 || rng.chance(0.05f)) {
            const RateInitParams p = random_params(rng, false);
            ASSERT_EQ(MORVEL_EXPORTED(bw_init)(&p), morvel::init_rate_model(m, p));
        }
        next_stats(rng, in, m.target_rate);
        BinWidthResult exported = untouched_result();
        BinWidthResult internal = untouched_result();
        const int32_t exported_result = MORVEL_EXPORTED(bw_compute)(&in, &exported);
        // The library-wide hold count may come from earlier tests; the first
        // call after every set-up starts the hold afresh, and a call with the
        // hold off returns 0 either way.
        ASSERT_EQ(exported_result, morvel::compute_bin_widths(m, in, internal, NO_DUMPS)) << "call " << call;
        ASSERT_EQ(std::memcmp(&exported, &internal, sizeof exported), 0) << "call " << call;
    }
}

}  // namespace
