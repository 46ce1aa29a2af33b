// The stream's colour conversion, pixel by pixel.
#include "cli/stream_colour_kernels.h"

namespace morvel::cli {
namespace {

// Arithmetic shifts of negative sums round towards minus infinity, as the
// vectors' shifts do.
uint8_t component(const int32_t (&k)[3], int32_t r, int32_t g, int32_t b, int32_t offset) {
    return static_cast<uint8_t>(((k[0] * r + k[1] * g + k[2] * b + (1 << 14)) >> 15) + offset);
}

}  // namespace

void bgr_to_ycbcr_row_ref(const uint8_t *bgr, uint32_t width, uint8_t *y, uint8_t *cb, uint8_t *cr) {
    for (uint32_t x = 0; x < width; ++x, bgr += 3) {
        const int32_t b = bgr[0], g = bgr[1], r = bgr[2];
        y[x] = component(kYFromRgb, r, g, b, 16);
        cb[x] = component(kCbFromRgb, r, g, b, 128);
        cr[x] = component(kCrFromRgb, r, g, b, 128);
    }
}

StreamColourKernels stream_colour_kernels_ref() {
    return {bgr_to_ycbcr_row_ref};
}

}  // namespace morvel::cli
