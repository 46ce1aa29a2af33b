// The 42 bands of a field as the encoder sees them: where each lies in its
// plane, its statistic for the rate control, its synthesis gain, and the
// quantiser that turns its coefficients into the integers the field carries.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "encode/analysis.h"

namespace morvel::encode {

inline constexpr int kBands = kBandCount;

struct BandRect {
    int32_t component = 0;  // 0 Y, 1 U, 2 V
    int32_t level = 0;      // 0 to 5
    int32_t x = 0, y = 0, width = 0, height = 0;
    bool coded = false;  // false for the levels the decoder leaves out at this size

    int32_t count() const { return coded ? width * height : 0; }
};

// Position and size of band `band` in its plane, as the decoder places it.
BandRect band_rect(const FieldGeometry &geometry, int band);

// Copies band `band` out of the (transformed) planes, row-major, into `out`.
void extract_band(const FieldPlanes &planes, const FieldGeometry &geometry, int band, std::vector<float> &out);

// Energy that one coefficient of unit value puts into the picture's samples
// of its component through the decoder's synthesis, at the size given by
// `omitted_levels`. Computed once per level count from the filters.
double band_synthesis_gain(int band, int32_t omitted_levels);

// Weight of one squared sample error of each component in the mean squared
// error of the decoded RGB picture (over its three channels): the squared
// conversion gains, doubled for chroma, whose samples each serve two pixels.
double component_error_weight(int component);

// How much coarser the chroma bands are than the squared-error rule makes
// them: `fine` where the common scale is kChromaShareFineScale or less (about
// 4 bits per pixel on photographs), `coarse` from kChromaShareCoarseScale on
// (about 0.5), log-linear in the scale in between. 1 and 1 is the rule.
struct ChromaShare {
    double fine = 1.0;
    double coarse = 1.0;
};
inline constexpr double kChromaShareFineScale = 1.5;
inline constexpr double kChromaShareCoarseScale = 30.0;

// The factor of a chroma band's width at a common scale.
double chroma_share_at(const ChromaShare &share, double scale);

// How the luma's detail bands of a frame's field part the luma's bits at
// coarse rates: a field holds every other line of the frame, so its detail
// across lines is finer detail of the frame than its detail along them. The
// factors are those of the widths from kChromaShareCoarseScale on, 1 where
// the scale is kLumaShareFineScale or less (about 2.5 bits per pixel on
// photographs), log-linear in between.
// `along_lines`: level 0, the finest detail along the lines (the field's
// only split of level 0 is along the width); `across_lines`: the bands of
// levels 1 and 2 whose detail is across the lines alone. 1 and 1 is the
// rule.
struct LumaShare {
    double along_lines = 1.0;
    double across_lines = 1.0;
};
inline constexpr double kLumaShareFineScale = 3.0;

// Bin widths in the band header's unit (1/256) for a quality from 0 (coarse)
// to 100 (fine): every band gets the width that makes its share of the
// picture's squared error per coefficient the same, the common scale set by
// the quality, the chroma and luma bands then scaled by their shares. At
// least 1, at most 65535.
std::array<uint16_t, kBands> quality_bin_widths(double quality, int32_t omitted_levels, const ChromaShare &share = {},
                                                const LumaShare &luma = {});

// The same for any quality, also beyond 0 and 100 (down to where every width
// is 65535, up to where every width is 1): the scale a target rate steers on.
std::array<uint16_t, kBands> unclamped_quality_bin_widths(double quality, int32_t omitted_levels,
                                                          const ChromaShare &share = {}, const LumaShare &luma = {});

// Width in the band header's unit nearest to `width` (clamped to 1 .. 65535).
uint16_t bin_width_q8(double width);

// The quantiser's rounding that rounds to nearest (encode/quantiser.h).
inline constexpr double kRoundToNearest = 0.5;

}  // namespace morvel::encode
