// Target-rate encoding: band statistics in, bin widths from the rate
// control, the measured rate of every coding fed back.
#include "encode/target_rate.h"

#include <cmath>

#include "ratecontrol/bin_width_search.h"

namespace morvel::encode {

namespace {

EncodeStatus code_fields(TargetRateEncoder &enc, const std::vector<AnalysedField> &fields, const PictureLayout &layout,
                         const EncoderSettings &settings, EncodedPicture &out, std::vector<FieldRate> *rates) {
    if (!enc.ready || layout.width != enc.layout.width || layout.height != enc.layout.height)
        return EncodeStatus::kBadSize;
    out.layout = layout;
    out.words.clear();
    out.fields.clear();
    if (rates) rates->clear();
    const double field_pixels = static_cast<double>(layout.width) * layout.field_rows;
    for (const AnalysedField &field : fields) {
        BandStatistics in{};
        for (int band = 0; band < kBands; ++band) in.stats[band] = field.statistics[band];
        FieldRate rate;
        rate.target_bpp = enc.settings.bits_per_pixel;
        std::vector<uint32_t> words;
        FieldReport report;
        for (int32_t coding = 0; coding < std::max(1, enc.settings.max_codings); ++coding) {
            in.measured_rate = enc.last_measured_rate;
            BinWidthResult result{};
            rate.search_result = compute_bin_widths(enc.model, in, result, NO_DUMPS);
            BandWidths widths{};
            for (int band = 0; band < kBands; ++band) widths[band] = result.bin_width[band];
            words.clear();
            report = write_field(field, widths, settings, words);
            rate.codings = coding + 1;
            rate.measured_bpp = 32.0 * static_cast<double>(words.size()) / field_pixels;
            const float measured = static_cast<float>(rate.measured_bpp * enc.model_rate_scale);
            enc.last_measured_rate = measured;
            if (measured >= enc.model.rate_low && measured <= enc.model.rate_high) break;
        }
        report.first_word = out.words.size();
        out.words.insert(out.words.end(), words.begin(), words.end());
        out.fields.push_back(report);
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

}  // namespace

bool target_rate_begin(TargetRateEncoder &enc, int32_t width, int32_t height, const TargetRateSettings &settings) {
    enc = TargetRateEncoder{};
    const std::optional<PictureLayout> layout = picture_layout(width, height);
    if (!layout) return false;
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
