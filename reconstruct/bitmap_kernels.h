// The colour conversion's kernels: one row of the planes into the bitmap at
// each depth, for each instruction set and as the plain references
// (platform/kernels.h says how the stages' kernels are laid out).
#pragma once

#include <cstdint>

#include "platform/kernels.h"
#include "reconstruct/bitmap.h"

namespace morvel {

// The `width` pixels of a row, from its Y samples and its (width + 1) / 2 U
// and V samples, to `out`: 16, 24 or 32 bits each. At 16 bits bit 15 keeps
// what `out` held.
using BitmapRow = void (*)(const float *y, const float *u, const float *v, uint32_t width, uint8_t *out);

struct BitmapKernels {
    BitmapRow row16, row24, row32;
};

// The kernels of one instruction set, which the processor must run.
BitmapKernels bitmap_kernels_for(SimdLevel level);

// The kernels of this processor, chosen once.
inline const BitmapKernels &bitmap_kernels() {
    return processor_kernels<BitmapKernels, bitmap_kernels_for>();
}

// The plain rows, pixel by pixel through convert_pixel and ClampTable.
BitmapKernels bitmap_kernels_ref();

// One pixel's bytes at p, from its clamped colour values.
inline void store_pixel(uint8_t *p, uint32_t depth, int32_t b, int32_t g, int32_t r) {
    if (depth == 16) {
        const uint32_t word = static_cast<uint32_t>((b >> 3) | (g >> 3) << 5 | (r >> 3) << 10);
        p[0] = static_cast<uint8_t>(word);
        p[1] = static_cast<uint8_t>((word >> 8) | (p[1] & 0x80u));
    } else {
        p[0] = static_cast<uint8_t>(b);
        p[1] = static_cast<uint8_t>(g);
        p[2] = static_cast<uint8_t>(r);
        if (depth == 32) p[3] = 0;
    }
}

// write_bitmap with the kernels given.
void write_bitmap(const BitmapKernels &kernels, const CoefficientPlanes &planes, int32_t plane_rows, uint32_t depth,
                  const BITMAPINFOHEADER &header, void *bits, FieldRows rows = {0, 1});

}  // namespace morvel
