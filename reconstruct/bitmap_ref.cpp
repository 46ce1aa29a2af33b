// The plain colour conversion: each pixel's colours rounded half away from
// zero and looked up in the clamp table. The row converters of every
// instruction set give its bits.
#include "reconstruct/bitmap_kernels.h"

namespace morvel {
namespace {

// Half away from zero, after a clamp to the table's range that changes no
// result but keeps every conversion defined (NaN goes to the low end).
int32_t round_colour(float v) {
    v = v > -256.0f ? v : -256.0f;
    v = v < 511.0f ? v : 511.0f;
    return v >= 0.0f ? static_cast<int32_t>(v + 0.5f) : static_cast<int32_t>(v - 0.5f);
}

template <uint32_t depth>
void convert_row_ref(const float *y, const float *u, const float *v, uint32_t width, uint8_t *out) {
    for (uint32_t x = 0; x < width; ++x) {
        const PixelBgr p = convert_pixel(y[x], u[x / 2], v[x / 2]);
        store_pixel(out + x * (depth / 8), depth, p.b, p.g, p.r);
    }
}

}  // namespace

uint8_t clamp_colour(float value) {
    return ClampTable[static_cast<size_t>(round_colour(value) + 256)];
}

PixelBgr convert_pixel(float y, float u, float v) {
    const float e = (y + kLumaOffset) * kLumaGain;
    const float blue = e + kUToBlue * u;
    const float green = e - kUToGreen * u - kVToGreen * v;
    const float red = e + kVToRed * v;
    return {clamp_colour(blue), clamp_colour(green), clamp_colour(red)};
}

BitmapKernels bitmap_kernels_ref() {
    return {convert_row_ref<16>, convert_row_ref<24>, convert_row_ref<32>};
}

}  // namespace morvel
