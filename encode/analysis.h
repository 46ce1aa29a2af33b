// Forward CDF 9/7 wavelet analysis: the exact dual of the decoder's synthesis,
// line by line and over the three planes of a field.
#pragma once

#include <cstdint>
#include <vector>

#include "reconstruct/layout.h"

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

// Splits a line of n samples (sample i at line[i * step]) into its
// (n + 1) / 2 low-pass coefficients followed by the high-pass ones, so that
// the decoder's synthesis of the result gives the line back. Lines of one
// sample are left as they are.
void analyze_line(float *line, int32_t n, int32_t step);

// The plain analysis in double precision, without the refinement that makes
// it the exact inverse of the float-tap synthesis: what analyze_line starts
// from. Exposed for the tests.
void analyze_line_plain(const double *in, double *out, int32_t n);

// Double-precision model of the decoder's synthesis of one line (same taps,
// same mirror), used for the refinement and by the band gain computation.
void synthesize_line_model(const double *in, double *out, int32_t n);

// Runs the analysis passes of every coded level over the three planes: the
// reverse of the decoder's schedule, finest level first, rows before columns.
void forward_transform(FieldPlanes &planes, const FieldGeometry &geometry);

}  // namespace morvel::encode
