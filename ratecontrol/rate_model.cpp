// Set-up of the rate model: band sizes, bin-width limits (bw_config) and the
// picture's geometry, window and scaled rate curves (bw_init).
#include "ratecontrol/rate_model.h"

#include <algorithm>
#include <cmath>

namespace morvel {
namespace {

// Every product of the limit parameters needs at most 53 significant bits
// (two 24-bit factors and one short integer), so it is exact in double and
// the conversion to float is its only rounding.
float limit_product(float level, float component, float orientation) {
    return static_cast<float>(static_cast<double>(level) * static_cast<double>(component) *
                              static_cast<double>(orientation));
}

}  // namespace

void compute_band_sizes(uint32_t width, uint32_t height, int32_t band_size[BAND_COUNT]) {
    // Every band fits 32 bits: the largest, band 0, is at most 32767 x 65535.
    const int64_t h = height;
    const int64_t w = width;
    const int64_t wc = (w + 1) / 2;
    band_size[0] = static_cast<int32_t>(w / 2 * h);
    band_size[1] = band_size[2] = static_cast<int32_t>(wc / 2 * h);
    for (int component = 0; component < 3; ++component) {
        int64_t c = component == 0 ? (w + 1) / 2 : (wc + 1) / 2;
        int64_t d = h;
        for (int level = 1; level <= 4; ++level) {
            const int64_t e = (c + 1) / 2;
            const int64_t f = (d + 1) / 2;
            const int diagonal = 3 + 9 * (level - 1) + component;
            band_size[diagonal] = static_cast<int32_t>((c - e) * (d - f));
            band_size[diagonal + 3] = static_cast<int32_t>((c - e) * f);
            band_size[diagonal + 6] = static_cast<int32_t>(e * (d - f));
            c = e;
            d = f;
        }
        band_size[39 + component] = static_cast<int32_t>(c * d);
    }
}

uint16_t band_statistic_of(double energy, int band) {
    return static_cast<uint16_t>(std::min(std::floor(energy / stat_norm[band]), 65535.0));
}

const float (&select_rate_table(int32_t rate_table))[BAND_COUNT][CURVE_POINTS] {
    return kRateTables[rate_table == 1 ? 0 : rate_table == 2 ? 1 : 2];
}

int32_t configure_rate_model(RateModel &model, const DumpSink &dumps) {
    model.rate_tolerance = RATE_TOLERANCE;
    for (int c = 0; c < 3; ++c) {
        model.bw_min[c] = limit_product(levels0[0], yuv_bias0[c], 1.0f);
        model.bw_max[c] = limit_product(levels1[0], yuv_bias1[c], 1.0f);
        model.bw_clip[c] = limit_product(clip_levels[0], clip_yuv_bias[c], 1.0f);
    }
    // The last level pass reaches the low band (level entry 5) with the
    // diagonal factor only: bands 39 to 41 end the array.
    int i = 3;
    for (int l = 0; l < 5; ++l) {
        for (int o = 0; o < 3; ++o) {
            for (int c = 0; c < 3 && i < BAND_COUNT; ++c, ++i) {
                model.bw_min[i] = limit_product(levels0[1 + l], yuv_bias0[c], diag_hor_vert0[o]);
                model.bw_max[i] = limit_product(levels1[1 + l], yuv_bias1[c], diag_hor_vert1[o]);
                model.bw_clip[i] = limit_product(clip_levels[1 + l], clip_yuv_bias[c], clip_diag_hor_vert[o]);
            }
        }
    }
    model.reset_threshold = reset_change_ratio * reset_change_ratio;
    model.hold_threshold = hold_change_ratio * hold_change_ratio;
    write_float_dump(dumps, "bw_min.fff", model.bw_min, BAND_COUNT);
    write_float_dump(dumps, "bw_max.fff", model.bw_max, BAND_COUNT);
    return write_float_dump(dumps, "bw_clip.fff", model.bw_clip, BAND_COUNT);
}

int32_t init_rate_model(RateModel &model, const RateInitParams &params) {
    const auto &table = select_rate_table(params.rate_table);
    const double target = params.target_rate;
    model.target_rate = params.target_rate;
    model.rate_low = static_cast<float>((1.0 - static_cast<double>(model.rate_tolerance)) * target);
    model.rate_high = static_cast<float>((1.0 + static_cast<double>(model.rate_tolerance)) * target);
    model.log_top = static_cast<float>(std::log10(static_cast<double>(curve_top)));
    model.points_per_decade = static_cast<float>(
        40.0 / (static_cast<double>(model.log_top) - std::log10(static_cast<double>(curve_bottom))));

    compute_band_sizes(params.width, params.height, model.band_size);
    // A band with no coefficients (every band of a picture of no area) has no
    // share and no scale term: it stays out of the estimate instead of
    // bringing a division by zero or log10(0) into it.
    const double picture = static_cast<double>(params.width) * static_cast<double>(params.height);
    for (int i = 0; i < BAND_COUNT; ++i) {
        const double size = model.band_size[i];
        const bool empty = model.band_size[i] <= 0;
        model.band_fraction[i] = empty ? 0.0f : static_cast<float>(size / picture);
        model.log_norm[i] = empty ? 0.0f : static_cast<float>(std::log10(static_cast<double>(stat_norm[i]) / size));
        for (int j = 0; j < CURVE_POINTS; ++j) {
            model.rate_curve[i][j] =
                static_cast<float>(static_cast<double>(table[i][j]) * static_cast<double>(model.band_fraction[i]));
        }
    }

    model.rate_factor = 1.0f;
    model.change_hold = params.change_hold;
    for (float &s : model.last_stats) s = 0.0f;
    if (params.no_adapt != 0) {
        model.adapt_gain = 0.0f;
        model.adapt_gain_base = 0.0f;
    }
    return params.no_adapt;
}

}  // namespace morvel
