// Target-rate encoding: the rate model estimates, the coded size decides.
//
// Each field is steered on the quality scale (the widths that spread the
// error evenly, so a field at a target rate is coded as well as at a
// quality). The model's estimate of the rate at a quality, from the field's
// own statistics, gives the shape of the rate against the quality; the
// codings give its level: the log of coded over estimated rate, the
// correction, is carried from the last field (a sequence moves slowly) or,
// at the first field and after a cut, starts at 0 (the model alone). Once
// codings lie on both sides of the target the correction is interpolated
// between them, which closes in faster than the model or a secant alone.
#include "encode/target_rate.h"

#include <algorithm>
#include <cmath>

#include "ratecontrol/bin_width_search.h"

namespace morvel::encode {

namespace {

struct Coding {
    double quality = 0.0;
    double log_rate = 0.0;        // of the coded field, bits per pixel of its rows
    double log_correction = 0.0;  // log_rate less the log of the model's estimate
    BandWidths widths{};
};

// The model's estimate, in bits per pixel of the field's rows, of the field
// whose statistics the model last saw, coded with these widths. The rate
// control's own correction factor is left out: the loop keeps its own.
double log_estimate(const TargetRateEncoder &enc, const BandWidths &widths) {
    float w[kBands];
    for (int band = 0; band < kBands; ++band) w[band] = static_cast<float>(widths[band]) / 256.0f;
    const double estimate = static_cast<double>(estimate_rate(enc.model, w)) /
                            static_cast<double>(enc.model.rate_factor) / enc.model_rate_scale;
    // A field the model sees as empty still costs its headers.
    return std::log(std::max(estimate, 1e-6));
}

BandWidths widths_at(const TargetRateEncoder &enc, double quality) {
    return unclamped_quality_bin_widths(quality, enc.layout.omitted_levels);
}

// The quality in [low, high] where log_estimate + correction(quality) meets
// the log target, by bisection (the estimate rises with the quality). A
// function that stays below (above) the target gives high (low).
template <typename Correction>
double solve_quality(const TargetRateEncoder &enc, double low, double high, double log_target,
                     Correction correction) {
    const auto above = [&](double q) { return log_estimate(enc, widths_at(enc, q)) + correction(q) > log_target; };
    if (!above(high)) return high;
    if (above(low)) return low;
    for (int step = 0; step < 24 && high - low > 1e-3; ++step) {
        const double mid = 0.5 * (low + high);
        (above(mid) ? high : low) = mid;
    }
    return 0.5 * (low + high);
}

// The quality of the next coding from the codings so far, all outside the
// tolerance.
double next_quality(const TargetRateEncoder &enc, const std::vector<Coding> &codings, double log_target) {
    const Coding *below = nullptr;  // the finest coding under the target
    const Coding *above = nullptr;  // the coarsest coding over it
    for (const Coding &c : codings) {
        if (c.log_rate < log_target && (!below || c.quality > below->quality)) below = &c;
        if (c.log_rate > log_target && (!above || c.quality < above->quality)) above = &c;
    }
    if (below && above) {
        const double span = above->quality - below->quality;
        const double q = solve_quality(enc, below->quality, above->quality, log_target, [&](double quality) {
            const double f = span > 0.0 ? (quality - below->quality) / span : 0.5;
            return below->log_correction + f * (above->log_correction - below->log_correction);
        });
        // Where the widths do not change any more between the two, halving
        // the interval finds out whether anything lies in between.
        const BandWidths w = widths_at(enc, q);
        if (w == below->widths || w == above->widths) return 0.5 * (below->quality + above->quality);
        return q;
    }
    const Coding &nearest = below ? *below : *above;
    const double q = below ? solve_quality(enc, nearest.quality, enc.finest_quality, log_target,
                                           [&](double) { return nearest.log_correction; })
                           : solve_quality(enc, enc.coarsest_quality, nearest.quality, log_target,
                                           [&](double) { return nearest.log_correction; });
    // A model that sees the field steeper than it is would creep towards the
    // target: the step is at least what a typical field's slope asks for
    // (about 0.05 in the log of the rate per quality step), shortened tenfold.
    constexpr double kTypicalSlope = 0.05;
    const double least = std::fabs(log_target - nearest.log_rate) / kTypicalSlope / 10.0;
    const double step = std::max(std::fabs(q - nearest.quality), least);
    return std::clamp(nearest.quality + (below ? step : -step), enc.coarsest_quality, enc.finest_quality);
}

EncodeStatus code_fields(TargetRateEncoder &enc, const std::vector<AnalysedField> &fields, const PictureLayout &layout,
                         const EncoderSettings &settings, EncodedPicture &out, std::vector<FieldRate> *rates) {
    if (!enc.ready || layout.width != enc.layout.width || layout.height != enc.layout.height)
        return EncodeStatus::kBadSize;
    out.layout = layout;
    out.words.clear();
    out.fields.clear();
    if (rates) rates->clear();
    const double field_pixels = static_cast<double>(layout.width) * layout.field_rows;
    const double target = enc.settings.bits_per_pixel;
    const double log_target = std::log(target);
    const double log_tolerance = std::log1p(std::max(enc.settings.tolerance, 0.0));
    const int32_t max_codings = std::max(1, enc.settings.max_codings);
    std::vector<Coding> codings;
    std::vector<uint32_t> words, best_words;
    for (const AnalysedField &field : fields) {
        // The rate control sees the field's statistics and what the last
        // field took; its change test tells a cut.
        BandStatistics in{};
        for (int band = 0; band < kBands; ++band) in.stats[band] = field.statistics[band];
        in.measured_rate = enc.last_measured_rate;
        BinWidthResult proposal{};
        FieldRate rate;
        rate.target_bpp = target;
        rate.search_result = compute_bin_widths(enc.model, in, proposal, NO_DUMPS);
        rate.restarted = enc.fields_coded == 0 || proposal.change_flag != 0;
        const double carried = rate.restarted ? 0.0 : enc.log_correction;

        codings.clear();
        double quality = solve_quality(enc, enc.coarsest_quality, enc.finest_quality, log_target,
                                       [&](double) { return carried; });
        FieldReport report, best_report;
        size_t best = 0;
        rate.outcome = RateOutcome::kClosest;
        for (int32_t n = 0; n < max_codings; ++n) {
            Coding c;
            c.quality = quality;
            c.widths = widths_at(enc, quality);
            words.clear();
            report = write_field(field, c.widths, settings, words);
            c.log_rate = std::log(32.0 * static_cast<double>(words.size()) / field_pixels);
            c.log_correction = c.log_rate - log_estimate(enc, c.widths);
            codings.push_back(c);
            if (codings.size() == 1 || std::fabs(c.log_rate - log_target) < std::fabs(codings[best].log_rate - log_target)) {
                best = codings.size() - 1;
                best_words.swap(words);
                best_report = report;
            }
            if (std::fabs(c.log_rate - log_target) <= log_tolerance) {
                rate.outcome = RateOutcome::kOnTarget;
                break;
            }
            const bool low = c.log_rate < log_target;
            if (low && quality >= enc.finest_quality) {
                rate.outcome = RateOutcome::kTargetTooHigh;
                break;
            }
            if (!low && quality <= enc.coarsest_quality) {
                rate.outcome = RateOutcome::kTargetTooLow;
                break;
            }
            quality = next_quality(enc, codings, log_target);
            // Widths already coded would code the same words again.
            const BandWidths next = widths_at(enc, quality);
            if (std::any_of(codings.begin(), codings.end(), [&](const Coding &k) { return k.widths == next; })) break;
        }
        const Coding &chosen = codings[best];
        rate.codings = static_cast<int32_t>(codings.size());
        rate.quality = chosen.quality;
        rate.measured_bpp = 32.0 * static_cast<double>(best_words.size()) / field_pixels;
        enc.log_correction = chosen.log_correction;
        enc.last_quality = chosen.quality;
        enc.last_measured_rate = static_cast<float>(rate.measured_bpp * enc.model_rate_scale);
        ++enc.fields_coded;

        best_report.first_word = out.words.size();
        out.words.insert(out.words.end(), best_words.begin(), best_words.end());
        out.fields.push_back(best_report);
        if (rates) rates->push_back(rate);
    }
    return EncodeStatus::kOk;
}

template <typename View>
EncodeStatus encode_at_rate(TargetRateEncoder &enc, const View &picture, const EncoderSettings &settings,
                            EncodedPicture &out, std::vector<FieldRate> *rates) {
    std::vector<AnalysedField> fields;
    PictureLayout layout;
    const EncodeStatus status = analyse_picture(picture, fields, layout);
    if (status != EncodeStatus::kOk) return status;
    return code_fields(enc, fields, layout, settings, out, rates);
}

// The quality where pred first holds, searched from `from` towards `to`
// (pred false at from, true at to).
template <typename Pred>
double quality_bound(double from, double to, Pred pred) {
    for (int step = 0; step < 40; ++step) {
        const double mid = 0.5 * (from + to);
        (pred(mid) ? to : from) = mid;
    }
    return to;
}

}  // namespace

bool target_rate_begin(TargetRateEncoder &enc, int32_t width, int32_t height, const TargetRateSettings &settings) {
    enc = TargetRateEncoder{};
    const std::optional<PictureLayout> layout = picture_layout(width, height);
    if (!layout || !(settings.bits_per_pixel > 0.0) || !std::isfinite(settings.bits_per_pixel)) return false;
    enc.layout = *layout;
    enc.settings = settings;
    // A picture whose decoder leaves d levels out is the low part of a field
    // 2^d times as wide and 2^(d-1) times as high: its bands have the sizes of
    // that field's bands of the same numbers, and the left-out bands read as
    // empty (statistic 0).
    const int32_t d = layout->omitted_levels;
    enc.model_width = width << d;
    enc.model_height = d >= 1 ? layout->field_rows << (d - 1) : layout->field_rows;
    enc.model_rate_scale =
        (static_cast<double>(width) * layout->field_rows) / (static_cast<double>(enc.model_width) * enc.model_height);
    configure_rate_model(enc.model, NO_DUMPS);
    RateInitParams params{};
    params.width = static_cast<uint16_t>(enc.model_width);
    params.height = static_cast<uint16_t>(enc.model_height);
    params.target_rate = static_cast<float>(settings.bits_per_pixel * enc.model_rate_scale);
    params.rate_table = settings.rate_table;
    params.change_hold = 0;  // no hold: the held pattern of widths is no coding
    params.no_adapt = 0;
    init_rate_model(enc.model, params);

    const auto all_widths = [&](double quality, uint16_t value) {
        const BandWidths w = unclamped_quality_bin_widths(quality, d);
        for (int band = 0; band < kBands; ++band)
            if (w[band] != 0 && w[band] != value) return false;
        return true;
    };
    enc.coarsest_quality = quality_bound(0.0, -1000.0, [&](double q) { return all_widths(q, 0xFFFF); });
    enc.finest_quality = quality_bound(100.0, 1000.0, [&](double q) { return all_widths(q, 1); });
    enc.ready = true;
    return true;
}

EncodeStatus encode_picture_at_rate(TargetRateEncoder &enc, const RgbView &picture, const EncoderSettings &settings,
                                    EncodedPicture &out, std::vector<FieldRate> *rates) {
    return encode_at_rate(enc, picture, settings, out, rates);
}

EncodeStatus encode_picture_at_rate(TargetRateEncoder &enc, const YuvView &picture, const EncoderSettings &settings,
                                    EncodedPicture &out, std::vector<FieldRate> *rates) {
    return encode_at_rate(enc, picture, settings, out, rates);
}

}  // namespace morvel::encode
