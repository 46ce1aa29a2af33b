// Band statistics in the rate control's unit, the sums of squares in SSE2 and,
// chosen at run time, AVX2 vectors.
#include "encode/band_statistics.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>

#include "ratecontrol/rate_model.h"

namespace morvel::encode {

namespace {

// Sums the squares of a band's coefficients in eight partial sums and scales the total to a 16-bit
// statistic. The vector loops take whole blocks of eight and leave the rest to finish, which also
// does all the work for the plain reference. All of them put coefficient k in sum k mod 8 and add
// in the same order, which keeps their results equal to the bit.
constexpr size_t kPartialSums = 8;

// Adds coefficients from..count - 1 to their partial sums and the sums up.
double finish(const float *c, size_t from, size_t count, double *sums) {
    // With 19 coefficients the vector loops take 0 to 15, and 16, 17 and 18 go to sums 0, 1 and 2.
    // This fits only because `from` is a multiple of 8.
    for (size_t k = from; k < count; ++k) sums[k % kPartialSums] += double{c[k]} * c[k];
    return ((sums[0] + sums[1]) + (sums[2] + sums[3])) + ((sums[4] + sums[5]) + (sums[6] + sums[7]));
}

double sum_sse2(const float *c, size_t count) {
    __m128d s[4] = {_mm_setzero_pd(), _mm_setzero_pd(), _mm_setzero_pd(), _mm_setzero_pd()};
    size_t k = 0;
    for (; k + kPartialSums <= count; k += kPartialSums) {
        const __m128 a = _mm_loadu_ps(c + k), b = _mm_loadu_ps(c + k + 4);
        const __m128d d[4] = {_mm_cvtps_pd(a), _mm_cvtps_pd(_mm_movehl_ps(a, a)), _mm_cvtps_pd(b),
                              _mm_cvtps_pd(_mm_movehl_ps(b, b))};
        // s[v] holds partial sums 2v and 2v + 1. The square of a float is exact in a double, so
        // only the additions round.
        for (int v = 0; v < 4; ++v) s[v] = _mm_add_pd(s[v], _mm_mul_pd(d[v], d[v]));
    }
    alignas(16) double sums[kPartialSums];
    for (int v = 0; v < 4; ++v) _mm_store_pd(sums + 2 * v, s[v]);
    return finish(c, k, count, sums);
}

MORVEL_BEGIN_AVX2
double sum_avx2(const float *c, size_t count) {
    __m256d s[2] = {_mm256_setzero_pd(), _mm256_setzero_pd()};
    size_t k = 0;
    for (; k + kPartialSums <= count; k += kPartialSums) {
        const __m256d a = _mm256_cvtps_pd(_mm_loadu_ps(c + k)), b = _mm256_cvtps_pd(_mm_loadu_ps(c + k + 4));
        s[0] = _mm256_add_pd(s[0], _mm256_mul_pd(a, a));
        s[1] = _mm256_add_pd(s[1], _mm256_mul_pd(b, b));
    }
    alignas(32) double sums[kPartialSums];
    _mm256_store_pd(sums, s[0]);
    _mm256_store_pd(sums + 4, s[1]);
    return finish(c, k, count, sums);
}
MORVEL_END_AVX2

}  // namespace

double sum_of_squares(const float *coefficients, size_t count) {
    return sum_of_squares_with(coefficients, count, best_simd_level());
}

double sum_of_squares_with(const float *coefficients, size_t count, SimdLevel level) {
    return level == SimdLevel::kAvx2 ? sum_avx2(coefficients, count) : sum_sse2(coefficients, count);
}

double sum_of_squares_ref(const float *coefficients, size_t count) {
    double sums[kPartialSums] = {};
    return finish(coefficients, 0, count, sums);
}

uint16_t band_statistic(const std::vector<float> &coefficients, int band) {
    const double s = std::floor(sum_of_squares(coefficients.data(), coefficients.size()) / stat_norm[band]);
    // Clamped before the cast, since converting a double beyond the range of uint16_t is
    // undefined: 70000 becomes 65535.
    return static_cast<uint16_t>(std::min(s, 65535.0));
}

}  // namespace morvel::encode
