// Encoding at a target rate: the library's rate control, on a RateModel of
// the encoder's own, chooses every field's bin widths from the field's band
// statistics and the rate the fields before it actually took.
//
//   TargetRateEncoder enc;
//   target_rate_begin(enc, 720, 576, {.bits_per_pixel = 1.0});
//   for (each picture) encode_picture_at_rate(enc, rgb_view, settings, out, &report);
#pragma once

#include <cstdint>
#include <vector>

#include "encode/encoder.h"
#include "ratecontrol/rate_model.h"

namespace morvel::encode {

struct TargetRateSettings {
    double bits_per_pixel = 1.0;  // target: compressed bits per picture pixel
    int32_t rate_table = 3;       // the rate control's table: 1, 2 or 3 (measured from this encoder)
    // Codings of one field while its rate is outside the rate control's
    // window (the target +- 5%): each further one first tells the rate control
    // what the last one took, which also adapts its correction factor sooner.
    int32_t max_codings = 4;
};

// A sequence of pictures of one size coded at a target rate.
struct TargetRateEncoder {
    RateModel model;
    TargetRateSettings settings;
    PictureLayout layout;
    // The rate model describes a field of this size (for sizes whose decoder
    // leaves levels out: the full field whose low part the picture is), and
    // rates convert to its unit by this factor.
    int32_t model_width = 0;
    int32_t model_height = 0;
    double model_rate_scale = 1.0;
    float last_measured_rate = 0.0f;  // in the model's unit; 0 before the first field
    bool ready = false;
};

// Sets the rate model up for width x height pictures; false for a size the
// decoder does not accept.
bool target_rate_begin(TargetRateEncoder &encoder, int32_t width, int32_t height, const TargetRateSettings &settings);

struct FieldRate {
    double target_bpp = 0.0;
    double measured_bpp = 0.0;  // bits of the field per pixel of its rows
    int32_t codings = 0;
    int32_t search_result = 0;  // what the rate control returned for the last coding
};

// Codes one picture of the size given to target_rate_begin; the quality and
// explicit widths of `settings` are not used, its coding options and header
// values are. `rates` (if given) receives one entry per field.
EncodeStatus encode_picture_at_rate(TargetRateEncoder &encoder, const RgbView &picture, const EncoderSettings &settings,
                                    EncodedPicture &out, std::vector<FieldRate> *rates = nullptr);
EncodeStatus encode_picture_at_rate(TargetRateEncoder &encoder, const YuvView &picture, const EncoderSettings &settings,
                                    EncodedPicture &out, std::vector<FieldRate> *rates = nullptr);

}  // namespace morvel::encode
