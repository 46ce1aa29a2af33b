// RGB pictures to the Y, U, V planes of a field: the inverse of the decoder's
// BT.601 conversion, chroma at half the horizontal resolution.
#pragma once

#include <cstddef>
#include <cstdint>

#include "encode/analysis.h"

namespace morvel::encode {

// A view of 8-bit RGB pixels, top row first, R, G, B in this order.
struct RgbView {
    const uint8_t *pixels = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    size_t row_bytes = 0;  // distance between two rows; at least 3 * width
};

// Converts picture rows first_row, first_row + row_step, ... into a field of
// `planes.rows` rows (planes already sized to the picture width). The two
// pixels of a pair share the mean of their U and V, which is the chroma that
// serves both best; each pixel's Y then gives back its own luma term plus
// the mean, over its three channels, of the error the shared chroma leaves
// in them, which the least squared error of the pair's six channel values
// asks for. The last pixel of an odd row keeps its own chroma and luma.
// With the processor's kernels (encode/colour_kernels.h).
void rgb_to_field(const RgbView &picture, int32_t first_row, int32_t row_step, FieldPlanes &planes);

// A row of Y, U and V with chroma at every pixel (4:4:4) made 4:2:2 as
// rgb_to_field makes its rows: each pair's U and V the mean of its two, each
// pixel's Y (changed in place) making up for the error the shared chroma
// leaves in its colour; the last pixel of an odd row keeps its own.
// pair_u and pair_v receive (width + 1) / 2 samples.
void pair_chroma_row(float *y, const float *u, const float *v, int32_t width, float *pair_u, float *pair_v);

// A row of `count` BT.601 studio-range samples of `bits` bits (8: bytes; 9 to
// 16: 16-bit words in the machine's order, at any alignment) as the planes'
// values: s / 2^(bits - 8) less 128, which is exact in single precision. At 8
// bits luma runs from 16 to 235 and chroma from 16 to 240 around 128; at 10
// bits from 64 to 940 and 64 to 960.
void studio_samples_to_plane(const uint8_t *samples, int32_t bits, int32_t count, float *out);

}  // namespace morvel::encode
