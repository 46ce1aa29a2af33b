// The bin-width search: log amplitudes, change tests, correction factor,
// bisection over t, fixed-point output and the hold after a change.
#include "ratecontrol/bin_width_search.h"

#include <algorithm>
#include <cmath>

namespace morvel {
namespace {

// A hold change starts a hold of HOLD_CALLS calls, which return this fixed
// pattern instead of the computed widths: 1 for the Y and U bands of every
// position, 0xC000 for the V band.
constexpr int32_t HOLD_CALLS = 8;
constexpr uint16_t HOLD_YU_WIDTH = 1;
constexpr uint16_t HOLD_V_WIDTH = 0xC000;

// The rate per luma pixel of one band at curve position x (point 0: a width
// of 100 amplitudes, point 40: of one hundredth). Beyond either end the end
// segment goes on; before point 0 it stops at zero.
double curve_rate(const float *c, double x) {
    if (x > 40.0) return c[40] + (static_cast<double>(c[40]) - c[39]) * (x - 40.0);
    if (x >= 0.0) {
        const int n = static_cast<int>(x);
        if (n == 40) return c[40];
        return c[n] + (static_cast<double>(c[n + 1]) - c[n]) * (x - n);
    }
    if (x < 0.0) {
        const double v = c[0] + x * (static_cast<double>(c[1]) - c[0]);
        return v >= 0.0 ? v : 0.0;
    }
    return 0.0;  // x is not a number
}

// Low 16 bits of v rounded to nearest, halves away from zero; exact for every
// finite v, since fmod is.
uint16_t low16_rounded(double v) {
    if (!std::isfinite(v)) return 0;
    double r = std::fmod(std::round(v), 65536.0);
    if (r < 0.0) r += 65536.0;
    return static_cast<uint16_t>(r);
}

struct SearchEnd {
    float t;
    float rate;
};

}  // namespace

void candidate_widths(const RateModel &model, float t, float widths[BAND_COUNT]) {
    const double up = t;
    const double down = 1.0 - up;
    for (int i = 0; i < BAND_COUNT; ++i) {
        const float w = static_cast<float>(std::pow(static_cast<double>(model.bw_min[i]), down) *
                                           std::pow(static_cast<double>(model.bw_max[i]), up));
        widths[i] = w < model.bw_clip[i] ? w : 0.0f;
    }
}

float estimate_rate(const RateModel &model, const float widths[BAND_COUNT]) {
    double sum = 0.0;
    for (int i = 0; i < BAND_COUNT; ++i) {
        if (!(widths[i] > 0.0f) || model.band_size[i] <= 0) continue;
        const double x = static_cast<double>(model.points_per_decade) *
                         (static_cast<double>(model.log_top) - std::log10(static_cast<double>(widths[i])) +
                          static_cast<double>(model.log_amp[i]));
        sum += curve_rate(model.rate_curve[i], x);
    }
    return static_cast<float>(sum * static_cast<double>(model.rate_factor));
}

void set_band_amplitudes(RateModel &model, const double energy[BAND_COUNT]) {
    for (int i = 0; i < BAND_COUNT; ++i) {
        const double units = std::max(energy[i] / static_cast<double>(stat_norm[i]), 0.5);
        model.log_amp[i] = static_cast<float>(0.5 * (static_cast<double>(model.log_norm[i]) + std::log10(units)));
    }
}

double uncorrected_rate(const RateModel &model, const uint16_t bin_width[BAND_COUNT]) {
    float widths[BAND_COUNT];
    for (int i = 0; i < BAND_COUNT; ++i) widths[i] = static_cast<float>(bin_width[i]) / 256.0f;
    // Divided out of the estimate as rounded to float, not left out of its
    // sum: the two differ in the last bits, and the loops on this were tuned
    // with the first.
    return static_cast<double>(estimate_rate(model, widths)) / static_cast<double>(model.rate_factor);
}

SearchOutcome search_bin_widths(const RateModel &model, float widths[BAND_COUNT], const DumpSink &dumps) {
    candidate_widths(model, 1.0f, widths);
    write_float_dump(dumps, "th.fff", widths, BAND_COUNT);
    const float r1 = estimate_rate(model, widths);
    if (r1 >= model.rate_low) return {1.0f, r1, 0, SearchStop::upper_limits};

    candidate_widths(model, 0.0f, widths);
    write_float_dump(dumps, "tl.fff", widths, BAND_COUNT);
    const float r0 = estimate_rate(model, widths);
    if (r0 <= model.rate_high) return {0.0f, r0, 0, SearchStop::lower_limits};

    // The coarse end lies below the window, the fine end above it. Once the
    // midpoint rounds onto an end, halving gains nothing: the window has no
    // width, or lies in a step of the estimate where a band is dropped.
    SearchEnd coarse{1.0f, r1};
    SearchEnd fine{0.0f, r0};
    for (int32_t steps = 1;; ++steps) {
        const float t_mid =
            static_cast<float>((static_cast<double>(coarse.t) + static_cast<double>(fine.t)) * 0.5);
        candidate_widths(model, t_mid, widths);
        write_float_dump(dumps, "tm.fff", widths, BAND_COUNT);
        const float r_mid = estimate_rate(model, widths);
        write_float_dump(dumps, "rlow.fff", &coarse.rate, 1);
        write_float_dump(dumps, "rhigh.fff", &fine.rate, 1);
        write_float_dump(dumps, "rmid.fff", &r_mid, 1);
        write_float_dump(dumps, "rate0.fff", &model.rate_low, 1);
        write_float_dump(dumps, "rate1.fff", &model.rate_high, 1);
        const bool below = r_mid < model.rate_low;
        const bool above = !below && r_mid > model.rate_high;
        if (!below && !above) return {t_mid, r_mid, steps, SearchStop::in_window};
        if (t_mid == coarse.t || t_mid == fine.t) return {t_mid, r_mid, steps, SearchStop::interval_exhausted};
        (below ? coarse : fine) = {t_mid, r_mid};
    }
}

int32_t compute_bin_widths(RateModel &model, const BandStatistics &in, BinWidthResult &out, const DumpSink &dumps) {
    // A copy, so that the dumps print what came in even if the host passes
    // overlapping records.
    uint16_t stats[BAND_COUNT];
    for (int i = 0; i < BAND_COUNT; ++i) stats[i] = in.stats[i];
    const float measured_rate = in.measured_rate;
    write_u16_dump(dumps, "st0.fff", stats, BAND_COUNT);

    for (int i = 0; i < BAND_COUNT; ++i) {
        model.log_amp[i] = static_cast<float>(
            0.5 * (static_cast<double>(model.log_norm[i]) + std::log10(static_cast<double>(stats[i]) + 0.5)));
    }
    write_u16_dump(dumps, "st1.fff", stats, BAND_COUNT);
    write_float_dump(dumps, "v2l.fff", model.log_amp, BAND_COUNT);
    write_float_dump(dumps, "v2sl.fff", model.log_norm, BAND_COUNT);
    write_i32_dump(dumps, "bsize.fff", model.band_size, BAND_COUNT);

    double previous = 0.0;
    double change = 0.0;
    for (int i = 0; i < BAND_COUNT; ++i) {
        const double x = static_cast<double>(stats[i]) + 0.5;
        const double y = model.last_stats[i];
        previous += y * y;
        change += (x - y) * (x - y);
        model.last_stats[i] = static_cast<float>(x);
    }
    const bool reset_change = change > static_cast<double>(model.reset_threshold) * previous;
    const bool hold_change = change > static_cast<double>(model.hold_threshold) * previous;

    if (hold_change) {
        if (model.change_hold != 0) model.hold_count = HOLD_CALLS;
        out.change_flag = 1;
    }

    // Without a positive target the measured rate has no ratio to it; the
    // factor then stays as it is.
    if (reset_change) {
        model.rate_factor = 1.5f;
    } else if (measured_rate > 0.0f && model.target_rate > 0.0f) {
        const double a = static_cast<double>(measured_rate) / static_cast<double>(model.target_rate);
        const double k = model.adapt_gain;
        const double scale = a >= 1.0 ? 1.0 - k + k * a : 1.0 - k / 2.0 + (k / 2.0) * a;
        model.rate_factor = static_cast<float>(static_cast<double>(model.rate_factor) * scale);
    }

    float widths[BAND_COUNT];
    search_bin_widths(model, widths, dumps);
    write_float_dump(dumps, "noise.fff", model.noise_floor, BAND_COUNT);

    uint16_t bin_width[BAND_COUNT];
    uint16_t inv_bin_width[BAND_COUNT];
    for (int i = 0; i < BAND_COUNT; ++i) {
        const double w = widths[i];
        bin_width[i] = low16_rounded(w * 256.0);
        inv_bin_width[i] = bin_width[i] == 0 ? 0 : low16_rounded(1024.0 / w);
    }
    write_u16_dump(dumps, "insos.fff", stats, BAND_COUNT);
    write_float_dump(dumps, "bw_cur.fff", widths, BAND_COUNT);
    write_u16_dump(dumps, "bwout.fff", bin_width, BAND_COUNT);
    write_u16_dump(dumps, "rbwout.fff", inv_bin_width, BAND_COUNT);

    int32_t result;
    if (model.change_hold == 0) {
        model.adapt_gain = model.adapt_gain_base;
        result = 0;
    } else if (model.hold_count < 0) {
        model.adapt_gain = model.adapt_gain_base;
        result = model.hold_count;
    } else {
        // The dumps above keep the computed widths; the caller gets the
        // pattern that marks the hold.
        if (model.hold_count > 0) {
            for (int i = 0; i < BAND_COUNT; ++i) {
                bin_width[i] = i % 3 == 2 ? HOLD_V_WIDTH : HOLD_YU_WIDTH;
            }
        }
        model.adapt_gain = 0.0f;
        result = --model.hold_count;
    }

    for (int i = 0; i < BAND_COUNT; ++i) {
        out.bin_width[i] = bin_width[i];
        out.inv_bin_width[i] = inv_bin_width[i];
    }
    out.zero_168 = 0;
    return result;
}

}  // namespace morvel
