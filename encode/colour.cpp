// RGB to Y, U, V: the decoder's conversion (e = (Y + 112) * 1.164, blue =
// e + 2.018 U, green = e - 0.391 U - 0.813 V, red = e + 1.596 V) solved for Y,
// U and V with the decoder's own constants, in single precision, row by row
// through the processor's kernels (colour_kernels.inc, built here for SSE2
// and AVX2), which give the plain rows' bits.
#include "encode/colour.h"

#include "encode/colour_kernels.h"
#include "format/geometry.h"
#include "platform/vector_ops.h"

namespace morvel::encode {

namespace {

namespace sse2 {
using namespace simd::sse2_ops;
#include "encode/colour_kernels.inc"
}  // namespace sse2

MORVEL_BEGIN_AVX2
namespace avx2 {
using namespace simd::avx2_ops;
#include "encode/colour_kernels.inc"
}  // namespace avx2
MORVEL_END_AVX2

}  // namespace

ColourKernels colour_kernels_for(SimdLevel level) {
    return level == SimdLevel::kAvx2 ? avx2::kKernels : sse2::kKernels;
}

void rgb_to_field(const ColourKernels &kernels, const RgbView &picture, int32_t first_row, int32_t row_step,
                  FieldPlanes &planes) {
    const int32_t w = planes.width;
    const int32_t cw = planes.chroma_width();
    for (int32_t row = 0; row < planes.rows; ++row) {
        const uint8_t *src = picture.pixels + static_cast<size_t>(first_row + row * row_step) * picture.row_bytes;
        kernels.row(src, w, planes.y.data() + static_cast<size_t>(row) * w,
                    planes.u.data() + static_cast<size_t>(row) * cw, planes.v.data() + static_cast<size_t>(row) * cw);
    }
}

void rgb_to_field(const RgbView &picture, int32_t first_row, int32_t row_step, FieldPlanes &planes) {
    rgb_to_field(colour_kernels(), picture, first_row, row_step, planes);
}

}  // namespace morvel::encode
