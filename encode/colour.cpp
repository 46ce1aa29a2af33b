// RGB to Y, U, V: the decoder's conversion (e = (Y + 112) * 1.164, blue =
// e + 2.018 U, green = e - 0.391 U - 0.813 V, red = e + 1.596 V) solved for Y,
// U and V with the decoder's own constants, in single precision, in SSE2 and,
// chosen at run time, AVX2 vectors that give the plain rows' bits.
#include "encode/colour.h"

#include <cstring>

#include "platform/vector_ops.h"
#include "reconstruct/bitmap.h"
#include "reconstruct/geometry.h"

namespace morvel::encode {

namespace {

// Green = e - 0.391 (blue - e) / 2.018 - 0.813 (red - e) / 1.596, solved for
// e: the weights of red, green and blue in the luma term.
constexpr double kBlueShare = double{kUToGreen} / kUToBlue;
constexpr double kRedShare = double{kVToGreen} / kVToRed;
constexpr float kGreenWeight = static_cast<float>(1.0 / (1.0 + kBlueShare + kRedShare));
constexpr float kBlueWeight = static_cast<float>(kBlueShare / (1.0 + kBlueShare + kRedShare));
constexpr float kRedWeight = static_cast<float>(kRedShare / (1.0 + kBlueShare + kRedShare));
constexpr float kInverseLumaGain = static_cast<float>(1.0 / kLumaGain);
constexpr float kInverseUToBlue = static_cast<float>(1.0 / kUToBlue);
constexpr float kInverseVToRed = static_cast<float>(1.0 / kVToRed);
// A pixel whose U is du above the pair's shared one loses (2.018 - 0.391) du
// over its three channels when decoded with the shared U, and likewise
// (1.596 - 0.813) dv for V; its luma term gains a third of that, and du is
// half the difference of the pair's two U (so a sixth of it).
constexpr float kUCompensation = static_cast<float>((double{kUToBlue} - kUToGreen) / (6.0 * kLumaGain));
constexpr float kVCompensation = static_cast<float>((double{kVToRed} - kVToGreen) / (6.0 * kLumaGain));

// The pixels at rgb[0..2] and rgb[3..5].
inline void convert_pair(const uint8_t *rgb, float *y, float *u, float *v) {
    const float ra = rgb[0], ga = rgb[1], ba = rgb[2], rb = rgb[3], gb = rgb[4], bb = rgb[5];
    const float ea = kRedWeight * ra + kGreenWeight * ga + kBlueWeight * ba;
    const float eb = kRedWeight * rb + kGreenWeight * gb + kBlueWeight * bb;
    const float ua = (ba - ea) * kInverseUToBlue, ub = (bb - eb) * kInverseUToBlue;
    const float va = (ra - ea) * kInverseVToRed, vb = (rb - eb) * kInverseVToRed;
    const float d = (ua - ub) * kUCompensation + (va - vb) * kVCompensation;
    y[0] = ea * kInverseLumaGain - kLumaOffset + d;
    y[1] = eb * kInverseLumaGain - kLumaOffset - d;
    u[0] = (ua + ub) * 0.5f;
    v[0] = (va + vb) * 0.5f;
}

// The last pixel of an odd row, with a chroma sample of its own.
inline void convert_single(const uint8_t *rgb, float *y, float *u, float *v) {
    const float r = rgb[0], g = rgb[1], b = rgb[2];
    const float e = kRedWeight * r + kGreenWeight * g + kBlueWeight * b;
    y[0] = e * kInverseLumaGain - kLumaOffset;
    u[0] = (b - e) * kInverseUToBlue;
    v[0] = (r - e) * kInverseVToRed;
}

void convert_row_ref(const uint8_t *src, int32_t width, float *y, float *u, float *v) {
    const int32_t pairs = width / 2;
    for (int32_t k = 0; k < pairs; ++k) convert_pair(src + 6 * k, y + 2 * k, u + k, v + k);
    if (width % 2) convert_single(src + 6 * pairs, y + 2 * pairs, u + pairs, v + pairs);
}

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

using RowConverter = void (*)(const uint8_t *, int32_t, float *, float *, float *);

void convert_rows(const RgbView &picture, int32_t first_row, int32_t row_step, FieldPlanes &planes,
                  RowConverter convert) {
    const int32_t w = planes.width;
    const int32_t cw = planes.chroma_width();
    for (int32_t row = 0; row < planes.rows; ++row) {
        const uint8_t *src = picture.pixels + static_cast<size_t>(first_row + row * row_step) * picture.row_bytes;
        convert(src, w, planes.y.data() + static_cast<size_t>(row) * w, planes.u.data() + static_cast<size_t>(row) * cw,
                planes.v.data() + static_cast<size_t>(row) * cw);
    }
}

}  // namespace

void rgb_to_field(const RgbView &picture, int32_t first_row, int32_t row_step, FieldPlanes &planes) {
    rgb_to_field_with(picture, first_row, row_step, planes, best_simd_level());
}

void rgb_to_field_with(const RgbView &picture, int32_t first_row, int32_t row_step, FieldPlanes &planes,
                       SimdLevel level) {
    convert_rows(picture, first_row, row_step, planes,
                 level == SimdLevel::kAvx2 ? avx2::convert_row : sse2::convert_row);
}

void rgb_to_field_ref(const RgbView &picture, int32_t first_row, int32_t row_step, FieldPlanes &planes) {
    convert_rows(picture, first_row, row_step, planes, convert_row_ref);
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
        for (int32_t i = 0; i < count; ++i) out[i] = static_cast<float>(samples[i]) - kStudioOffset;
        return;
    }
    const float scale = 1.0f / static_cast<float>(1u << (bits - 8));
    for (int32_t i = 0; i < count; ++i) {
        uint16_t s;
        std::memcpy(&s, samples + 2 * static_cast<size_t>(i), 2);
        out[i] = static_cast<float>(s) * scale - kStudioOffset;
    }
}

}  // namespace morvel::encode
