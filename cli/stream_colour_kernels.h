// The colour conversion of the --y4m stream's 4:4:4 pictures, its kernels in
// one record as platform/kernels.h lays out a stage's: the decoder's
// B, G, R bytes to BT.601 studio-range Y', Cb, Cr, in 15-bit fixed point
// (as video converters do it): each coefficient is the exact one times
// 2^15 / 255, rounded so that each row of the matrix sums to 219 or to 0, and
// every result is rounded half up. Y' lies in 16 to 235, Cb and Cr in 16 to
// 240. The fast rows (SSE2, or AVX2 where the processor has it) give the
// reference's bytes.
#pragma once

#include <cstdint>

#include "platform/kernels.h"

namespace morvel::cli {

// Y' = (kY[0] R + kY[1] G + kY[2] B + 2^14) >> 15 + 16, and so on with 128.
inline constexpr int32_t kYFromRgb[3] = {8414, 16520, 3208};
inline constexpr int32_t kCbFromRgb[3] = {-4857, -9535, 14392};
inline constexpr int32_t kCrFromRgb[3] = {14392, -12052, -2340};

using BgrToYCbCrRow = void (*)(const uint8_t *bgr, uint32_t width, uint8_t *y, uint8_t *cb, uint8_t *cr);

struct StreamColourKernels {
    // A row of B, G, R bytes to its Y', Cb and Cr bytes.
    BgrToYCbCrRow bgr_to_ycbcr_row;
};

// The kernels of one instruction set, which the processor must run.
StreamColourKernels stream_colour_kernels_for(SimdLevel level);

// The kernels of this processor, chosen once.
inline const StreamColourKernels &stream_colour_kernels() {
    return processor_kernels<StreamColourKernels, stream_colour_kernels_for>();
}

// Pixel by pixel: the references.
StreamColourKernels stream_colour_kernels_ref();
// The reference row, with which the fast rows also finish a row.
void bgr_to_ycbcr_row_ref(const uint8_t *bgr, uint32_t width, uint8_t *y, uint8_t *cb, uint8_t *cr);

}  // namespace morvel::cli
