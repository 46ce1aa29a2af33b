// The decoder's Y, U and V planes as integer samples, instead of its colour
// conversion into a bitmap: what video tools keep of 4:2:2 material.
#pragma once

#include <cstddef>
#include <cstdint>

#include "reconstruct/bitmap.h"
#include "reconstruct/planes.h"

namespace morvel {

// The caller's three planes, rows top-down: Y holds a sample for every
// pixel, U and V one for each pair of pixels ((width + 1) / 2 a row).
// Samples of 8 bits are bytes, of 9 to 16 bits 16-bit words in the
// machine's order; strides are in samples.
struct SamplePlanes {
    uint32_t bits;  // 8 to 16
    void *y;
    void *u;
    void *v;
    size_t y_stride;
    size_t u_stride;
    size_t v_stride;
};

// The sample scale: a value c of a plane (Y, U or V) is the sample
// (c + kSampleOffset) * 2^(bits - 8) rounded half up, limited to
// [2^(bits - 8), 255 * 2^(bits - 8) - 1] (1 to 254 at 8 bits, 4 to 1019 at
// 10: the codes BT.601 leaves to video). c + kSampleOffset is the 8-bit Y',
// Cb or Cr of the colour conversion (format/colour.h).

constexpr bool is_sample_bits(uint32_t bits) {
    return bits >= 8 && bits <= 16;
}

// One value's sample: the reference of the row writers. NaN gives the
// lowest sample.
uint32_t sample_of(float value, uint32_t bits);

// Writes the first plane_rows rows of the planes (fewer where the picture
// of `height` rows ends) as samples into the caller's planes, plane row i at
// picture row first_row + i * row_step counted from the top.
void write_samples(const CoefficientPlanes &planes, int32_t plane_rows, uint32_t width, uint32_t height,
                   const SamplePlanes &out, FieldRows rows = {0, 1});

// Completes a full frame whose second field is missing: picture row 2i
// repeats row 2i + 1 in each plane, as repeat_rows_below does in a bitmap.
void repeat_sample_rows_below(uint32_t width, uint32_t height, const SamplePlanes &out);

}  // namespace morvel
