// Colour conversion to the bitmap, row by row through the processor's row
// converters (bitmap_kernels.inc, built here for SSE2 and AVX2), which
// convert a vector of pixels at a time and pack them for the depth. They
// agree bit for bit with the reference, which goes pixel by pixel through the
// rounding and the clamp table: clamping to [1, 254] before rounding half up
// gives exactly what rounding half away from zero and the table give.
#include "reconstruct/bitmap.h"

#include <cstring>

#include "platform/vector_ops.h"
#include "reconstruct/bitmap_kernels.h"

namespace morvel {
namespace {

struct Target {
    uint8_t *bits;
    uint32_t width;
    uint32_t height;
    uint32_t row_size;
    uint32_t depth;
};

bool make_target(uint32_t depth, const BITMAPINFOHEADER &header, void *bits, Target &t) {
    t.bits = static_cast<uint8_t *>(bits);
    t.width = static_cast<uint32_t>(header.biWidth) & 0xFFFFu;
    t.height = static_cast<uint32_t>(header.biHeight) & 0xFFFFu;
    t.depth = depth;
    t.row_size = bitmap_row_size(t.width, t.depth);
    return is_output_depth(t.depth) && t.height != 0 && bits != nullptr;
}

// Number of plane rows that land inside the picture.
int32_t rows_to_write(int32_t plane_rows, const Target &t, FieldRows rows) {
    const int32_t h = static_cast<int32_t>(t.height);
    if (rows.first_row >= h || rows.row_step <= 0) return 0;
    const int32_t fit = (h - 1 - rows.first_row) / rows.row_step + 1;
    return fit < plane_rows ? fit : plane_rows;
}

uint8_t *picture_row(const Target &t, int32_t r) {
    return t.bits + (t.height - 1 - static_cast<uint32_t>(r)) * t.row_size;
}

// The clamps are selects that GCC vectorises only when it may evaluate the
// comparisons of every lane unconditionally; the values are the same.
#if defined(__GNUC__) && !defined(__clang__)
#define MORVEL_SELECTS_MAY_VECTORISE __attribute__((optimize("no-trapping-math")))
#else
#define MORVEL_SELECTS_MAY_VECTORISE
#endif

// Equal to clamp_colour for every float, NaN included.
MORVEL_SELECTS_MAY_VECTORISE inline int32_t fast_colour(float v) {
    v = v > 1.0f ? v : 1.0f;
    v = v < 254.0f ? v : 254.0f;
    return static_cast<int32_t>(v + 0.5f);
}

// Pixels `first` (even) to width - 1 of a row, one at a time.
template <uint32_t depth>
void convert_row_tail(const float *y, const float *u, const float *v, uint32_t first, uint32_t width, uint8_t *out) {
    for (uint32_t x = first; x < width; ++x) {
        const float e = (y[x] + kLumaOffset) * kLumaGain;
        const float cu = u[x / 2];
        const float cv = v[x / 2];
        store_pixel(out + x * (depth / 8), depth, fast_colour(e + kUToBlue * cu),
                    fast_colour(e - kUToGreen * cu - kVToGreen * cv), fast_colour(e + kVToRed * cv));
    }
}

#define MORVEL_KERNELS_FILE "reconstruct/bitmap_kernels.inc"
#include "platform/kernels_per_set.inc"

}  // namespace

BitmapKernels bitmap_kernels_for(SimdLevel level) {
    return level == SimdLevel::kAvx2 ? avx2::kKernels : sse2::kKernels;
}

void write_bitmap(const BitmapKernels &kernels, const CoefficientPlanes &planes, int32_t plane_rows, uint32_t depth,
                  const BITMAPINFOHEADER &header, void *bits, FieldRows rows) {
    Target t;
    if (!make_target(depth, header, bits, t)) return;
    const BitmapRow convert = t.depth == 16 ? kernels.row16 : t.depth == 24 ? kernels.row24 : kernels.row32;
    const int32_t count = rows_to_write(plane_rows, t, rows);
    const size_t y_stride = t.width;
    const size_t c_stride = (t.width + 1) / 2;
    for (int32_t i = 0; i < count; ++i)
        convert(planes.y + i * y_stride, planes.u + i * c_stride, planes.v + i * c_stride, t.width,
                picture_row(t, rows.first_row + i * rows.row_step));
}

void write_bitmap(const CoefficientPlanes &planes, int32_t plane_rows, uint32_t depth, const BITMAPINFOHEADER &header,
                  void *bits, FieldRows rows) {
    write_bitmap(bitmap_kernels(), planes, plane_rows, depth, header, bits, rows);
}

void repeat_rows_below(uint32_t depth, const BITMAPINFOHEADER &header, void *bits) {
    Target t;
    if (!make_target(depth, header, bits, t)) return;
    const uint32_t pixel_bytes = t.width * (t.depth / 8);
    for (int32_t r = 0; r + 1 < static_cast<int32_t>(t.height); r += 2) {
        uint8_t *dst = picture_row(t, r);
        const uint8_t *src = picture_row(t, r + 1);
        if (t.depth == 16) {
            for (uint32_t i = 0; i < pixel_bytes; i += 2) {
                dst[i] = src[i];
                dst[i + 1] = static_cast<uint8_t>((src[i + 1] & 0x7Fu) | (dst[i + 1] & 0x80u));
            }
        } else {
            std::memcpy(dst, src, pixel_bytes);
        }
    }
}

}  // namespace morvel
