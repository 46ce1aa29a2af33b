// Target-rate encoding: the rate model estimates, the coded size decides.
//
// Each field is steered on the quality scale (the widths that spread the
// error evenly, so a field at a target rate is coded as well as at a
// quality). The model's estimate of the rate at a quality, from the field's
// own band amplitudes, gives the shape of the rate against the quality; the
// codings give its level: the log of coded over estimated rate, the
// correction, is carried from the last field (a sequence moves slowly) or,
// at the first field and after a cut, starts at 0 (the model alone). Each
// further coding takes the correction as a straight line through the two
// codings nearest the target, which closes in faster than the model or a
// secant alone; the codings' own secant keeps the steps sane where the
// model's shape is wrong.
#include "encode/target_rate.h"

#include <algorithm>
#include <cmath>
#include <optional>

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
    const double estimate = uncorrected_rate(enc.model, widths.data()) / enc.model_rate_scale;
    // A field the model sees as empty still costs its headers.
    return std::log(std::max(estimate, 1e-6));
}

// The statistics that the rate control reads are truncated sums of squares
// in coarse units: most bands of a photograph read 0 to 10, so a band's
// amplitude jumps by up to sqrt(3) from one field to the next while its rate
// hardly moves, and the estimate with it. The loop's estimates take the
// exact amplitudes instead.
void set_exact_amplitudes(TargetRateEncoder &enc, const AnalysedField &field) {
    double energy[kBands];
    for (int band = 0; band < kBands; ++band) {
        double sum = 0.0;  // 0 for a band the decoder leaves out, as its statistic
        for (float c : field.bands[band]) sum += double{c} * c;
        energy[band] = sum;
    }
    set_band_amplitudes(enc.model, energy);
}

BandWidths widths_at(const TargetRateEncoder &enc, double quality) {
    return unclamped_quality_bin_widths(quality, enc.layout.omitted_levels, enc.share, enc.luma_share);
}

// The quality in [low, high] where log_estimate + correction(quality) meets
// the log target, by bisection (the estimate rises with the quality). A
// function that stays below (above) the target gives high (low).
template <typename Correction>
double solve_quality(const TargetRateEncoder &enc, double low, double high, double log_target, Correction correction) {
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
// tolerance: the correction taken as a straight line in the quality through
// the two codings nearest the target (constant after one coding), within the
// interval the codings leave to the target.
double next_quality(const TargetRateEncoder &enc, const std::vector<Coding> &codings, double log_target) {
    const Coding *below = nullptr;  // the finest coding under the target
    const Coding *above = nullptr;  // the coarsest coding over it
    const Coding *nearest = nullptr, *second = nullptr;
    const auto miss = [&](const Coding &c) { return std::fabs(c.log_rate - log_target); };
    for (const Coding &c : codings) {
        if (c.log_rate < log_target && (!below || c.quality > below->quality)) below = &c;
        if (c.log_rate > log_target && (!above || c.quality < above->quality)) above = &c;
        if (!nearest || miss(c) < miss(*nearest)) {
            second = nearest;
            nearest = &c;
        } else if (!second || miss(c) < miss(*second)) {
            second = &c;
        }
    }
    double slope = 0.0;
    if (second && second->quality != nearest->quality)
        slope = (nearest->log_correction - second->log_correction) / (nearest->quality - second->quality);
    const auto correction = [&](double quality) {
        return nearest->log_correction + slope * (quality - nearest->quality);
    };
    const double low = below ? below->quality : enc.coarsest_quality;
    const double high = above ? above->quality : enc.finest_quality;
    const double dir = nearest->log_rate < log_target ? 1.0 : -1.0;  // finer or coarser
    double step = dir * (solve_quality(enc, low, high, log_target, correction) - nearest->quality);
    // Where the model bends away from what the codings measured (a field
    // whose rate moves in steps, a picture a few rows high), the line through
    // the two codings bounds the step: at most twice and at least half what it
    // asks for, and where the rate did not move between them, two to four
    // times as far as they lie apart.
    if (second && second->quality != nearest->quality) {
        const double measured = (nearest->log_rate - second->log_rate) / (nearest->quality - second->quality);
        if (measured > 0.0) {
            const double secant = miss(*nearest) / measured;
            step = std::clamp(step, 0.5 * secant, 2.0 * secant);
        } else {
            const double apart = std::fabs(nearest->quality - second->quality);
            step = std::clamp(step, 2.0 * apart, 4.0 * apart);
        }
    }
    // A model that sees the field steeper than it is would creep towards the
    // target: the step is at least what a typical field's slope asks for
    // (about 0.05 in the log of the rate per quality step), shortened tenfold.
    constexpr double kTypicalSlope = 0.05;
    step = std::max(step, miss(*nearest) / kTypicalSlope / 10.0);
    const double q = std::clamp(nearest->quality + dir * step, low, high);
    if (below && above) {
        // Where the step leads onto a bracketing coding's widths, halving
        // the interval finds out whether anything lies in between.
        const BandWidths w = widths_at(enc, q);
        if (w == below->widths || w == above->widths) return 0.5 * (below->quality + above->quality);
    }
    return q;
}

// Between the finest coding under the target and the coarsest over it, when
// the codings bracket the target: where the straight line through the two
// meets it in the log of the rate, kept a tenth of the bracket away from
// either end, so that a rate that jumps still halves the bracket in a few
// codings.
std::optional<double> within_bracket(const std::vector<Coding> &codings, double log_target) {
    const Coding *below = nullptr, *above = nullptr;
    for (const Coding &c : codings) {
        if (c.log_rate < log_target && (!below || c.quality > below->quality)) below = &c;
        if (c.log_rate > log_target && (!above || c.quality < above->quality)) above = &c;
    }
    if (!below || !above) return std::nullopt;
    const double span = above->quality - below->quality;
    const double t = (log_target - below->log_rate) / (above->log_rate - below->log_rate);
    return below->quality + span * std::clamp(t, 0.1, 0.9);
}

// Codes one field at the target: its words into `best_words`.
FieldRate code_field(TargetRateEncoder &enc, const AnalysedField &field, const EncoderSettings &settings,
                     EncoderScratch &scratch, std::vector<uint32_t> &best_words, FieldReport &best_report,
                     CodedValues *best_values, const FieldPartner &partner) {
    CodedValues &values = scratch.trial;
    const double field_pixels = static_cast<double>(field.geometry.width) * field.geometry.rows;
    const double log_target = std::log(enc.settings.bits_per_pixel);
    const double log_tolerance = std::log1p(std::max(enc.settings.tolerance, 0.0));
    const int32_t max_codings = std::max(1, enc.settings.max_codings);
    const int32_t extra_codings = std::max(0, enc.settings.extra_codings);

    // The rate control sees the field's statistics and what the last field
    // took; its change test tells a cut.
    BandStatistics in{};
    for (int band = 0; band < kBands; ++band) in.stats[band] = field.statistics[band];
    in.measured_rate = enc.last_measured_rate;
    BinWidthResult proposal{};
    FieldRate rate;
    rate.target_bpp = enc.settings.bits_per_pixel;
    rate.search_result = compute_bin_widths(enc.model, in, proposal, NO_DUMPS);
    rate.restarted = enc.fields_coded == 0 || proposal.change_flag != 0;
    set_exact_amplitudes(enc, field);
    const double carried = rate.restarted ? 0.0 : enc.log_correction;

    std::vector<Coding> codings;
    std::vector<uint32_t> words;
    // Each coding is a coding at its quality: whatever in the coder follows
    // the quality follows the loop.
    EncoderSettings coding_settings = settings;
    coding_settings.bin_widths.reset();
    const auto miss = [&](const Coding &c) { return std::fabs(c.log_rate - log_target); };
    double quality =
        solve_quality(enc, enc.coarsest_quality, enc.finest_quality, log_target, [&](double) { return carried; });
    size_t best = 0;
    rate.outcome = RateOutcome::kClosest;
    for (int32_t n = 0; n < max_codings + extra_codings; ++n) {
        if (n >= max_codings && miss(codings[best]) <= 2.0 * log_tolerance) break;
        Coding c;
        c.quality = quality;
        c.widths = widths_at(enc, quality);
        words.clear();
        coding_settings.quality = quality;
        const FieldReport report =
            write_field(field, c.widths, coding_settings, scratch, words, best_values ? &values : nullptr, partner);
        c.log_rate = std::log(32.0 * static_cast<double>(words.size()) / field_pixels);
        c.log_correction = c.log_rate - log_estimate(enc, c.widths);
        codings.push_back(c);
        if (codings.size() == 1 || miss(c) < miss(codings[best])) {
            best = codings.size() - 1;
            best_words.swap(words);
            best_report = report;
            if (best_values) std::swap(*best_values, values);
        }
        const bool low = c.log_rate < log_target;
        if (miss(c) <= log_tolerance) {
            rate.outcome = RateOutcome::kOnTarget;
            break;
        }
        if (low && quality >= enc.finest_quality) {
            rate.outcome = RateOutcome::kTargetTooHigh;
            break;
        }
        if (!low && quality <= enc.coarsest_quality) {
            rate.outcome = RateOutcome::kTargetTooLow;
            break;
        }
        // Past the budget the rate has moved in ways the model cannot
        // follow: the bracket the codings leave is what still closes in.
        quality = n + 1 >= max_codings
                      ? within_bracket(codings, log_target).value_or(next_quality(enc, codings, log_target))
                      : next_quality(enc, codings, log_target);
        // Widths already coded would code the same words again.
        const BandWidths next = widths_at(enc, quality);
        if (std::any_of(codings.begin(), codings.end(), [&](const Coding &k) { return k.widths == next; })) break;
    }
    const Coding &chosen = codings[best];
    rate.codings = static_cast<int32_t>(codings.size());
    rate.quality = chosen.quality;
    rate.measured_bpp = 32.0 * static_cast<double>(best_words.size()) / field_pixels;
    enc.log_correction = chosen.log_correction;
    enc.last_measured_rate = static_cast<float>(rate.measured_bpp * enc.model_rate_scale);
    ++enc.fields_coded;
    return rate;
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

// The widths' chroma and luma shares, and the quality range over which the
// widths change with them.
void set_share(TargetRateEncoder &enc, const ChromaShare &share, const LumaShare &luma) {
    if (enc.ready && share.fine == enc.share.fine && share.coarse == enc.share.coarse &&
        luma.along_lines == enc.luma_share.along_lines && luma.across_lines == enc.luma_share.across_lines)
        return;
    enc.share = share;
    enc.luma_share = luma;
    const auto all_widths = [&](double quality, uint16_t value) {
        const BandWidths w = widths_at(enc, quality);
        for (int band = 0; band < kBands; ++band)
            if (w[band] != 0 && w[band] != value) return false;
        return true;
    };
    // Far enough out that every width is at its limit (a scale of 10^36 and
    // 10^-30), whatever the bands' weights at this size.
    constexpr double kFar = 1000.0;
    enc.coarsest_quality = quality_bound(kFar, -kFar, [&](double q) { return all_widths(q, 0xFFFF); });
    enc.finest_quality = quality_bound(-kFar, kFar, [&](double q) { return all_widths(q, 1); });
}

EncodeStatus code_fields(TargetRateEncoder &enc, const std::vector<AnalysedField> &fields, const PictureLayout &layout,
                         const EncoderSettings &settings, EncoderScratch &scratch, EncodedPicture &out,
                         std::vector<FieldRate> *rates) {
    if (!enc.ready || layout.width != enc.layout.width || layout.height != enc.layout.height)
        return EncodeStatus::kBadSize;
    out.layout = layout;
    out.words.clear();
    out.fields.clear();
    if (rates) rates->clear();
    set_share(enc, chroma_share(settings), luma_share(settings, layout));
    std::vector<uint32_t> words;
    const bool together = decides_fields_together(settings, layout);
    CodedValues &first = scratch.first;
    for (size_t f = 0; f < fields.size(); ++f) {
        const AnalysedField &field = fields[f];
        FieldReport report;
        const FieldPartner partner = together && f == 1 ? FieldPartner{&fields[0], &first} : FieldPartner{};
        const FieldRate rate =
            code_field(enc, field, settings, scratch, words, report, together && f == 0 ? &first : nullptr, partner);
        report.first_word = out.words.size();
        out.words.insert(out.words.end(), words.begin(), words.end());
        out.fields.push_back(report);
        if (rates) rates->push_back(rate);
    }
    return EncodeStatus::kOk;
}

template <typename View>
EncodeStatus encode_at_rate(TargetRateEncoder &enc, const View &picture, const EncoderSettings &settings,
                            EncoderScratch &scratch, EncodedPicture &out, std::vector<FieldRate> *rates) {
    PictureLayout layout;
    const EncodeStatus status = analyse_picture(picture, scratch.planes, scratch.fields, layout);
    if (status != EncodeStatus::kOk) return status;
    return code_fields(enc, scratch.fields, layout, settings, scratch, out, rates);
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

    set_share(enc, ChromaShare{}, LumaShare{});
    enc.ready = true;
    return true;
}

SequenceStep target_rate_continue(TargetRateEncoder &enc, int32_t width, int32_t height,
                                  const TargetRateSettings &settings) {
    if (enc.ready && enc.layout.width == width && enc.layout.height == height) return SequenceStep::kContinued;
    return target_rate_begin(enc, width, height, settings) ? SequenceStep::kBegun : SequenceStep::kBadSize;
}

EncodeStatus encode_analysed_at_rate(TargetRateEncoder &enc, const std::vector<AnalysedField> &fields,
                                     const PictureLayout &layout, const EncoderSettings &settings,
                                     EncoderScratch &scratch, EncodedPicture &out, std::vector<FieldRate> *rates) {
    return code_fields(enc, fields, layout, settings, scratch, out, rates);
}

EncodeStatus encode_picture_at_rate(TargetRateEncoder &enc, const RgbView &picture, const EncoderSettings &settings,
                                    EncoderScratch &scratch, EncodedPicture &out, std::vector<FieldRate> *rates) {
    return encode_at_rate(enc, picture, settings, scratch, out, rates);
}

EncodeStatus encode_picture_at_rate(TargetRateEncoder &enc, const YuvView &picture, const EncoderSettings &settings,
                                    EncoderScratch &scratch, EncodedPicture &out, std::vector<FieldRate> *rates) {
    return encode_at_rate(enc, picture, settings, scratch, out, rates);
}

}  // namespace morvel::encode
