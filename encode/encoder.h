// The picture encoder: an RGB picture (or its Y, U, V planes) of any size the
// decoder accepts becomes the compressed words the decoder reads: one field,
// or two fields back to back for the full-frame sizes.
//
//   morvel::encode::EncoderSettings settings;
//   settings.quality = 80;
//   morvel::encode::EncoderScratch scratch;  // kept for the next pictures
//   morvel::encode::EncodedPicture out;
//   if (morvel::encode::encode_picture(rgb_view, settings, scratch, out) == morvel::encode::EncodeStatus::kOk)
//       write(out.words);  // convert(out.words.data(), bits, 4 * out.words.size(), type)
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "encode/analysis.h"
#include "encode/band_coder.h"
#include "encode/bands.h"
#include "encode/colour.h"
#include "encode/quantiser.h"
#include "encode/rd_quantiser.h"

namespace morvel::encode {

using BandWidths = std::array<uint16_t, kBands>;  // 1/256 units; 0 writes the band absent

inline constexpr double kDefaultRounding = 0.45;
inline constexpr double kDefaultLambda = 0.11;

// What the encoder's choices serve: the picture as the eye and SSIM see it
// (the default), or the least squared error, which gives the best PSNR
// (the encoder's choices before the perceptual ones, bit for bit).
enum class Tune { kPerceptual, kPsnr };

// The perceptual choices (docs/encoder.md gives their figures), used with
// Tune::kPerceptual.
struct PerceptualSettings {
    // The chroma bands' share of the bits: their widths against the
    // squared-error rule. The luma alone carries the picture's structure;
    // coarser chroma buys finer luma.
    ChromaShare chroma{1.25, 2.75};
    // The luma's share of a frame's field between detail along the lines and
    // detail across them, at coarse rates (a frame only: a picture of one
    // field is the picture's own lines).
    LumaShare luma{1.3, 0.75};
    // The two fields of a frame decided together: in the bands of this level
    // and coarser (0 to 5; 6 for none), the second field's coefficients are
    // quantised toward the first field's coded values where the two
    // coefficients differ by less than a bin width, by this much (0 to 1), so
    // that their errors agree where the picture is smooth across lines; an
    // error that alternates from line to line is what the eye and SSIM see.
    int32_t coherent_levels_from = 3;
    double coherence = 1.0;
};

struct EncoderSettings {
    // 0 (smallest) to 100 (finest); sets every band's bin width so that the
    // quantisation error spreads evenly over the picture.
    double quality = 75.0;
    // Explicit bin widths per band (band numbering 0 to 41), used instead of
    // the quality when present.
    std::optional<BandWidths> bin_widths;
    // Where the quantiser rounds a magnitude (in bin widths) up: 0.5 rounds
    // to nearest, less widens the zero bin (a dead zone). The rate-distortion
    // decisions start from these values; for the plain quantiser (lambda 0)
    // 0.35 to 0.4 is best, with the decisions 0.45 (docs/encoder.md: the measured
    // rates and PSNR).
    double rounding = kDefaultRounding;
    // Rate-distortion-optimised quantisation: the bits a band's values cost
    // are weighed against the squared error they leave, in bin widths, by
    // lambda (the error one bit may buy); 0 quantises plainly, rounding as
    // above. The default is the measured best.
    double lambda = kDefaultLambda;
    // How hard the encoder searches: 1 (the default) is built to meet the
    // speed docs/encoder.md states; 2 compares the coding modes after the values
    // have stepped, weighs the values of 1 once more against the runs the
    // band ends up with and writes a band absent where its zeros cost less
    // (a few hundredths of a dB, at 1.3 to 1.4 times the time of an encode).
    int effort = 1;
    Tune tune = Tune::kPerceptual;
    PerceptualSettings perceptual;
    BandCoderOptions coding;
    // The field header's values, which the decoder reads but does not
    // interpret: marker '@' or 'A', a 16-bit value and three words.
    uint8_t marker = 'A';
    uint16_t header_value = 0;
    std::array<uint32_t, 3> header_words{};
};

// Y, U and V sample planes of a whole picture: Y centred on zero (the decoder
// adds 112), U and V centred on zero at (width + 1) / 2 columns.
struct YuvView {
    const float *y = nullptr;
    const float *u = nullptr;
    const float *v = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    size_t y_stride = 0;       // floats between two Y rows
    size_t chroma_stride = 0;  // floats between two U (and V) rows
};

// How a picture size is coded.
struct PictureLayout {
    int32_t width = 0;
    int32_t height = 0;
    int32_t omitted_levels = 0;  // levels the decoder leaves out at this size; the encoder codes none of them
    bool full_frame = false;     // two fields of height / 2 rows
    int32_t field_rows = 0;
    int32_t fields = 1;
};

// The layout of a width x height picture, or nothing when the decoder does
// not accept the size (6 to 800 by 6 to 600).
std::optional<PictureLayout> picture_layout(int32_t width, int32_t height);

// What the encoder did with one field.
struct FieldReport {
    size_t first_word = 0;  // index of the field's delimiter in EncodedPicture::words
    size_t word_count = 0;
    BandWidths bin_widths{};  // as written (0 for absent bands of omitted levels)
    std::array<uint8_t, kBands> band_codes{};
    std::array<uint16_t, kBands> statistics{};  // what the rate control reads
    std::array<uint32_t, kBands> band_words{};  // words of each band, header and padding included
    int recodings = 0;                          // band codings refused for a false delimiter
};

struct EncodedPicture {
    PictureLayout layout;
    std::vector<uint32_t> words;  // in the machine's order, as convert takes them
    std::vector<FieldReport> fields;

    // Compressed bits per picture pixel.
    double bits_per_pixel() const {
        return 32.0 * static_cast<double>(words.size()) / (static_cast<double>(layout.width) * layout.height);
    }
};

enum class EncodeStatus { kOk, kBadSize, kBadInput };

// One field after the transform: its bands' coefficients and statistics.
struct AnalysedField {
    FieldGeometry geometry;
    std::array<std::vector<float>, kBands> bands;  // empty for bands of omitted levels
    std::array<uint16_t, kBands> statistics{};
};

// A field's coded values in the bands that the frame's other field is
// decided with (dense, band by band; empty for the others), and the widths
// they were coded at.
struct CodedValues {
    std::array<std::vector<int16_t>, kBands> values;
    BandWidths widths{};
};

// The room one band's coding works in.
struct BandScratch {
    BandScan scan;
    DecisionScratch decisions;
    BandCoderScratch coder;
};

// The room the encoder works in, owned by its caller and kept from one
// picture to the next, so that coding allocates only while pictures grow:
// one for each thread that codes. What it holds between calls means nothing.
struct EncoderScratch {
    FieldPlanes planes;                 // a field's planes, transformed in place
    std::vector<AnalysedField> fields;  // the picture's fields
    CodedValues first;                  // the values of a frame's first field
    CodedValues trial;                  // those of a coding not yet known to be kept
    std::vector<float> moved;           // a second field's band moved toward the first's
    BandScratch band;
};

EncodeStatus encode_picture(const RgbView &picture, const EncoderSettings &settings, EncoderScratch &scratch,
                            EncodedPicture &out);
EncodeStatus encode_picture(const YuvView &picture, const EncoderSettings &settings, EncoderScratch &scratch,
                            EncodedPicture &out);
// The same for a picture coded on its own, in room of the call's own.
EncodeStatus encode_picture(const RgbView &picture, const EncoderSettings &settings, EncodedPicture &out);
EncodeStatus encode_picture(const YuvView &picture, const EncoderSettings &settings, EncodedPicture &out);

// The stages behind encode_picture, for callers that choose the bin widths
// from the field's own statistics (the target-rate encoder, the rate-table
// measurement).

// The fields of a picture, transformed (one, or two for a full frame: the
// picture's rows 1, 3, 5, ... counted from 0 at the top first) in `planes`.
EncodeStatus analyse_picture(const RgbView &picture, FieldPlanes &planes, std::vector<AnalysedField> &fields,
                             PictureLayout &layout);
EncodeStatus analyse_picture(const YuvView &picture, FieldPlanes &planes, std::vector<AnalysedField> &fields,
                             PictureLayout &layout);

// The chroma share the settings give the quality's widths.
ChromaShare chroma_share(const EncoderSettings &settings);

// The luma share the settings give the quality's widths at a layout.
LumaShare luma_share(const EncoderSettings &settings, const PictureLayout &layout);

// The bin widths of a quality under the settings' tune.
BandWidths settings_bin_widths(const EncoderSettings &settings, double quality, const PictureLayout &layout);

// The first field of a frame as the second is decided with: its bands and
// what they were coded as.
struct FieldPartner {
    const AnalysedField *field = nullptr;
    const CodedValues *coded = nullptr;
};

// Whether the settings decide the two fields of a frame together.
bool decides_fields_together(const EncoderSettings &settings, const PictureLayout &layout);

// Appends one coded field (delimiter, field header, the 42 bands in decoding
// order) to `words`. With `coded`, the values of the bands a second field is
// decided with go there; with `partner`, the field is the second of a frame,
// decided with the first (`coded` and `partner` may lie in the scratch's
// `trial` and `first`).
FieldReport write_field(const AnalysedField &field, const BandWidths &widths, const EncoderSettings &settings,
                        EncoderScratch &scratch, std::vector<uint32_t> &words, CodedValues *coded = nullptr,
                        const FieldPartner &partner = {});

// One band of a field as write_field codes it at a bin width: quantised,
// its mode and values decided (choose_band_coding), coded; false (with the
// band absent) when no coding avoids a false delimiter.
// With `values`, the values coded (dense; zeros for an absent band) go there.
bool code_field_band(const std::vector<float> &coefficients, int band, uint16_t width, const EncoderSettings &settings,
                     BandScratch &scratch, CodedBand &out, std::vector<int16_t> *values = nullptr);

}  // namespace morvel::encode
