// The quantiser's scan: the plain loop, and the same in SSE2 and, chosen at
// run time, AVX2 vectors that skip eight zeros at a time.
#include "encode/quantiser.h"

#include <cmath>

#include "encode/vector_ops.h"

namespace morvel::encode {

namespace {

constexpr int32_t kPartialSums = 8;

// A coefficient whose magnitude rounds to a nonzero value joins the scan.
inline void keep(float c, float magnitude, int32_t position, float rounding, BandScan &out) {
    const float m = std::fmin(magnitude + rounding, 32767.0f);
    const int16_t q = static_cast<int16_t>(m);
    out.position.push_back(position);
    out.value.push_back(c < 0.0f ? static_cast<int16_t>(-q) : q);
    out.magnitude.push_back(magnitude);
}

inline void scan_one(const float *c, int32_t k, float inverse, float rounding, float *sums, BandScan &out) {
    const float m = std::fabs(c[k]) * inverse;
    sums[k % kPartialSums] += m * m;
    if (m + rounding >= 1.0f) keep(c[k], m, k, rounding, out);
}

// The coefficients from `from` on, one by one, and the energy of the partial
// sums.
float finish_scan(const float *c, int32_t from, int32_t count, float inverse, float rounding, float *sums,
                  BandScan &out) {
    for (int32_t k = from; k < count; ++k) scan_one(c, k, inverse, rounding, sums, out);
    return ((sums[0] + sums[1]) + (sums[2] + sums[3])) + ((sums[4] + sums[5]) + (sums[6] + sums[7]));
}

void start(int32_t count, BandScan &out) {
    out.count = count;
    out.position.clear();
    out.value.clear();
    out.magnitude.clear();
    out.energy = 0.0f;
}

void scan_ref(const float *c, int32_t count, float inverse, float rounding, BandScan &out) {
    float sums[kPartialSums] = {};
    out.energy = finish_scan(c, 0, count, inverse, rounding, sums, out);
}

namespace sse2 {
using namespace sse2_ops;
inline Vec abs(Vec a) {
    return _mm_andnot_ps(_mm_set1_ps(-0.0f), a);
}
inline int not_below(Vec a, Vec b) {
    return _mm_movemask_ps(_mm_cmpge_ps(a, b));
}
#include "encode/quantiser_kernels.inc"
}  // namespace sse2

MORVEL_BEGIN_AVX2
namespace avx2 {
using namespace avx2_ops;
inline Vec abs(Vec a) {
    return _mm256_andnot_ps(_mm256_set1_ps(-0.0f), a);
}
inline int not_below(Vec a, Vec b) {
    return _mm256_movemask_ps(_mm256_cmp_ps(a, b, _CMP_GE_OQ));
}
#include "encode/quantiser_kernels.inc"
}  // namespace avx2
MORVEL_END_AVX2

}  // namespace

void scan_band(const float *coefficients, int32_t count, uint16_t width_q8, float rounding, BandScan &out) {
    scan_band_with(coefficients, count, width_q8, rounding, out, best_simd_level());
}

void scan_band_with(const float *coefficients, int32_t count, uint16_t width_q8, float rounding, BandScan &out,
                    SimdLevel level) {
    start(count, out);
    if (width_q8 == 0) return;
    const float inverse = 256.0f / static_cast<float>(width_q8);
    if (level == SimdLevel::kAvx2)
        avx2::scan(coefficients, count, inverse, rounding, out);
    else
        sse2::scan(coefficients, count, inverse, rounding, out);
}

void scan_band_ref(const float *coefficients, int32_t count, uint16_t width_q8, float rounding, BandScan &out) {
    start(count, out);
    if (width_q8 == 0) return;
    scan_ref(coefficients, count, 256.0f / static_cast<float>(width_q8), rounding, out);
}

}  // namespace morvel::encode
