// RGB to Y, U, V: the decoder's conversion (e = (Y + 112) * 1.164, blue =
// e + 2.018 U, green = e - 0.391 U - 0.813 V, red = e + 1.596 V) solved for Y,
// U and V with the decoder's own constants, in single precision, row by row
// through the processor's kernels (colour_kernels.inc, built here for SSE2
// and AVX2), which give the plain rows' bits.
#include "encode/colour.h"

#include <cstring>

#include "encode/colour_kernels.h"
#include "format/geometry.h"
#include "platform/vector_ops.h"

namespace morvel::encode {

namespace {

#define MORVEL_KERNELS_FILE "encode/colour_kernels.inc"
#include "platform/kernels_per_set.inc"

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

void pair_chroma_row(float *y, const float *u, const float *v, int32_t width, float *pair_u, float *pair_v) {
    const int32_t pairs = width / 2;
    for (int32_t k = 0; k < pairs; ++k) {
        const float ua = u[2 * k], ub = u[2 * k + 1], va = v[2 * k], vb = v[2 * k + 1];
        const float d = (ua - ub) * kUCompensation + (va - vb) * kVCompensation;
        y[2 * k] += d;
        y[2 * k + 1] -= d;
        pair_u[k] = (ua + ub) * 0.5f;
        pair_v[k] = (va + vb) * 0.5f;
    }
    if (width % 2) {
        pair_u[pairs] = u[2 * pairs];
        pair_v[pairs] = v[2 * pairs];
    }
}

void studio_samples_to_plane(const uint8_t *samples, int32_t bits, int32_t count, float *out) {
    if (bits <= 8) {
        for (int32_t i = 0; i < count; ++i) out[i] = static_cast<float>(samples[i]) - kSampleOffset;
        return;
    }
    const float scale = 1.0f / static_cast<float>(1u << (bits - 8));
    for (int32_t i = 0; i < count; ++i) {
        uint16_t s;
        std::memcpy(&s, samples + 2 * static_cast<size_t>(i), 2);
        out[i] = static_cast<float>(s) * scale - kSampleOffset;
    }
}

}  // namespace morvel::encode
