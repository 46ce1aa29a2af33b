// Encoding at a target rate: every field is coded at the rate it is asked
// for, the first of a sequence and the one after a cut included. The rate
// control's model, on a RateModel of the encoder's own, estimates from the
// field's band statistics how the rate follows the quality scale; a closed
// loop on the coded size decides, coding the analysed field again (the
// transform runs once) until its rate is within the tolerance.
//
//   TargetRateEncoder enc;
//   EncoderScratch scratch;
//   target_rate_begin(enc, 720, 576, {.bits_per_pixel = 1.0});
//   for (each picture) encode_picture_at_rate(enc, rgb_view, settings, scratch, out, &rates);
#pragma once

#include <cstdint>
#include <vector>

#include "encode/encoder.h"
#include "ratecontrol/rate_model.h"

namespace morvel::encode {

struct TargetRateSettings {
    double bits_per_pixel = 1.0;  // target: compressed bits per picture pixel, above 0
    int32_t rate_table = 3;       // the rate model's table: 1, 2 or 3 (measured from this encoder)
    // Codings of one field at most; the closest to the target is kept.
    int32_t max_codings = 4;
    // A coding within target x (1 +- tolerance) ends the field's search.
    double tolerance = 0.01;
    // Further codings, beyond max_codings, for a field whose closest coding
    // is still outside twice the tolerance: content whose rate jumps with the
    // quality (a picture decoded from a field and coded again, whose
    // coefficients settle on the old bins) needs them; photographs do not.
    int32_t extra_codings = 4;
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
    // The chroma and luma shares of the widths (the settings' tune), and the
    // quality range over which the widths still change with it: every width
    // is 65535 at the coarse end and 1 at the fine end.
    ChromaShare share;
    LumaShare luma_share;
    double coarsest_quality = 0.0;
    double finest_quality = 100.0;
    // What the last field taught: the natural log of its coded rate over the
    // model's estimate at the quality it was coded at.
    double log_correction = 0.0;
    int64_t fields_coded = 0;
    bool ready = false;
};

// Sets the rate model up for width x height pictures; false for a size the
// decoder does not accept or a target that is not a positive number.
bool target_rate_begin(TargetRateEncoder &encoder, int32_t width, int32_t height, const TargetRateSettings &settings);

// The one rule for a sequence whose pictures change size, which every front
// end follows: a picture of another size than the sequence's (or the first
// picture) begins the sequence again at its own size, since the rate model
// describes one size; pictures of the sequence's size continue it.
enum class SequenceStep { kContinued, kBegun, kBadSize };
SequenceStep target_rate_continue(TargetRateEncoder &encoder, int32_t width, int32_t height,
                                  const TargetRateSettings &settings);

// How a field's search ended.
enum class RateOutcome {
    kOnTarget,       // a coding within the tolerance
    kClosest,        // the codings ran out, or no other widths were left between two codings: the closest kept
    kTargetTooHigh,  // even the finest widths code below the target: the field is coded at them
    kTargetTooLow,   // even the coarsest widths code above the target: the field is coded at them
};

struct FieldRate {
    double target_bpp = 0.0;
    double measured_bpp = 0.0;  // bits of the field per pixel of its rows
    int32_t codings = 0;
    int32_t search_result = 0;  // what the rate control's bw_compute step returned for the field
    double quality = 0.0;       // the quality the field was coded at (beyond 0..100 where the target needs it)
    RateOutcome outcome = RateOutcome::kOnTarget;
    // The first field of the sequence, or statistics that changed abruptly
    // (a cut): the search began from the rate model alone.
    bool restarted = false;
};

// Codes one picture of the size given to target_rate_begin at the target
// rate; the quality and explicit widths of `settings` are not used, its
// quantiser and coding options and header values are. `rates` (if given)
// receives one entry per field.
EncodeStatus encode_picture_at_rate(TargetRateEncoder &encoder, const RgbView &picture, const EncoderSettings &settings,
                                    EncoderScratch &scratch, EncodedPicture &out,
                                    std::vector<FieldRate> *rates = nullptr);
EncodeStatus encode_picture_at_rate(TargetRateEncoder &encoder, const YuvView &picture, const EncoderSettings &settings,
                                    EncoderScratch &scratch, EncodedPicture &out,
                                    std::vector<FieldRate> *rates = nullptr);
// The same for a picture analysed already (analyse_picture), so that the
// analysis of the next pictures may run on other threads while the sequence
// codes this one. The fields may not lie in the scratch.
EncodeStatus encode_analysed_at_rate(TargetRateEncoder &encoder, const std::vector<AnalysedField> &fields,
                                     const PictureLayout &layout, const EncoderSettings &settings,
                                     EncoderScratch &scratch, EncodedPicture &out,
                                     std::vector<FieldRate> *rates = nullptr);

}  // namespace morvel::encode
