// The rate model of the encoder's rate control: its state, its constant
// parameters, the band geometry, and the two set-up operations behind
// bw_config and bw_init.
#pragma once

#include <array>
#include <cstdint>

#include "morvel.h"
#include "ratecontrol/dumps.h"
#include "ratecontrol/rate_tables.h"

namespace morvel {

// Bands 0-2 are level 0, each further nine bands one level (1 to 4), and
// bands 39-41 the low band, level 5.
constexpr int level_of_band(int band) { return band < 3 ? 0 : band < 39 ? 1 + (band - 3) / 9 : 5; }

// The unit of the host's band statistics, by level.
inline constexpr std::array<float, BAND_COUNT> stat_norm = [] {
    constexpr float by_level[6] = {262144.0f, 65536.0f, 16384.0f, 4096.0f, 1024.0f, 1024.0f};
    std::array<float, BAND_COUNT> norm{};
    for (int i = 0; i < BAND_COUNT; ++i) norm[i] = by_level[level_of_band(i)];
    return norm;
}();

// The statistic bw_compute reads for a band whose squared coefficients sum to
// `energy`: whole units of stat_norm, saturated to 16 bits, as a hardware
// encoder's shift and clamp give it.
uint16_t band_statistic_of(double energy, int band);

// Bin-width limits: a factor by level (0-4, 5 = low band), by component
// (Y, U, V) and by orientation (diagonal, horizontal, vertical).
inline constexpr float levels0[6] = {0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f};
inline constexpr float yuv_bias0[3] = {1.0f, 1.0f, 1.0f};
inline constexpr float diag_hor_vert0[3] = {1.0f, 1.0f, 1.0f};
inline constexpr float levels1[6] = {700.0f, 200.0f, 50.0f, 10.0f, 3.0f, 1.0f};
inline constexpr float yuv_bias1[3] = {1.0f, 1.2f, 1.2f};
inline constexpr float diag_hor_vert1[3] = {1.3f, 1.0f, 1.0f};
inline constexpr float clip_levels[6] = {80.0f, 40.0f, 30.0f, 10.0f, 6.0f, 4.0f};
inline constexpr float clip_yuv_bias[3] = {1.0f, 1.5f, 1.5f};
inline constexpr float clip_diag_hor_vert[3] = {1.0f, 1.0f, 1.0f};

// Ratios of bin width to amplitude at points 0 and 40 of every rate curve.
inline constexpr float curve_top = 100.0f;
inline constexpr float curve_bottom = 0.01f;

inline constexpr float reset_change_ratio = 0.1f;
inline constexpr float hold_change_ratio = 0.1f;
inline constexpr float RATE_TOLERANCE = 0.05f;

// The whole state of one rate control. A value-initialised RateModel holds
// the values the library-wide instance has when the library is loaded.
struct RateModel {
    float bw_min[BAND_COUNT] = {};
    float bw_max[BAND_COUNT] = {};
    float bw_clip[BAND_COUNT] = {};
    float rate_tolerance = 0.0f;
    float reset_threshold = 0.0f;
    float hold_threshold = 0.0f;
    float target_rate = 0.0f;
    float rate_low = 0.0f;
    float rate_high = 0.0f;
    float log_top = 0.0f;
    float points_per_decade = 0.0f;
    int32_t band_size[BAND_COUNT] = {};
    float band_fraction[BAND_COUNT] = {};
    float log_norm[BAND_COUNT] = {};
    float rate_curve[BAND_COUNT][CURVE_POINTS] = {};
    float last_stats[BAND_COUNT] = {};
    float log_amp[BAND_COUNT] = {};
    float noise_floor[BAND_COUNT] = {};  // only ever dumped
    float rate_factor = 1.0f;
    float adapt_gain = 0.1f;
    float adapt_gain_base = 0.1f;
    int32_t change_hold = 0;
    int32_t hold_count = 0;
};

// Coefficients per band of a width x height picture. A picture narrower than
// 33 or lower than 9 leaves some bands empty (0).
void compute_band_sizes(uint32_t width, uint32_t height, int32_t band_size[BAND_COUNT]);

// The rate table that a rate_table parameter selects: 1, 2, anything else 3.
const float (&select_rate_table(int32_t rate_table))[BAND_COUNT][CURVE_POINTS];

// bw_config: the bin-width limits, the change thresholds and the rate
// tolerance, then the dumps of the three limits. Returns the result of the
// last dump ("bw_clip.fff").
int32_t configure_rate_model(RateModel &model, const DumpSink &dumps);

// bw_init: picture size, target rate and rate table. Returns no_adapt.
int32_t init_rate_model(RateModel &model, const RateInitParams &params);

}  // namespace morvel
