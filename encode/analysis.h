// Forward CDF 9/7 wavelet analysis: the inverse of the decoder's synthesis,
// line by line and over the three planes of a field.
#pragma once

#include <cstdint>
#include <vector>

#include "format/layout.h"

namespace morvel::encode {

// One field's geometry: the decoder's own subband layout for it (band places
// and the level sizes W0..W6, H0..H4 that the synthesis runs over).
struct FieldGeometry {
    int32_t width = 0;           // columns of the Y plane (the picture width)
    int32_t rows = 0;            // rows of every plane
    int32_t omitted_levels = 0;  // finest levels the decoder leaves out at this size
    SubbandLayout layout{};
};

// Geometry of a field of width x rows coded for a picture whose decoder
// leaves out `omitted_levels` levels (0 to 5), built by the decoder's layout.
FieldGeometry make_field_geometry(int32_t width, int32_t rows, int32_t omitted_levels);

// Y, U and V sample planes of one field, row-major; U and V have
// (width + 1) / 2 columns. The transform works on them in place.
struct FieldPlanes {
    int32_t width = 0;
    int32_t rows = 0;
    std::vector<float> y, u, v;

    int32_t chroma_width() const { return (width + 1) / 2; }
    void resize(int32_t w, int32_t r);
};

// The analysis filters in single precision, by distance from the centre
// sample: low[d] for the low-pass coefficient at an even sample, high[d] for
// the high-pass one at an odd sample. They are the exact inverse of the
// decoder's float-tap synthesis, which the plain 9/7 analysis filters are
// not (by about 1e-6); reaching 6 samples each way, they leave out only taps
// below 1e-9.
inline constexpr int32_t kAnalysisReach = 6;
struct AnalysisTaps {
    float low[kAnalysisReach + 1];
    float high[kAnalysisReach + 1];
};
// Derived once from the double-precision model below: the impulse responses
// of the plain analysis refined twice against the model synthesis.
const AnalysisTaps &analysis_taps();

// The plain analysis in double precision (the 9/7 filters that pair with the
// synthesis taps, without refinement). Exposed for the tests.
void analyze_line_plain(const double *in, double *out, int32_t n);

// Double-precision model of the decoder's synthesis of one line (same taps,
// same mirror), used for the taps' refinement and by the band gains.
void synthesize_line_model(const double *in, double *out, int32_t n);

// Runs the analysis passes of every coded level over the three planes: the
// reverse of the decoder's schedule, finest level first, rows before columns,
// with the processor's kernels (encode/analysis_kernels.h).
void forward_transform(FieldPlanes &planes, const FieldGeometry &geometry);

}  // namespace morvel::encode
