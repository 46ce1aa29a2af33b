// The steps of one band: scaled, placed into its plane, or zeroed there.
#include "fielddecode/field.h"

#include <immintrin.h>

#include <cstddef>
#include <cstring>

namespace morvel {
namespace {

float *band_origin(const SubbandDescriptor &band, const CoefficientPlanes &planes) {
    float *plane = band.component == 0 ? planes.y : band.component == 1 ? planes.u : planes.v;
    return plane + static_cast<std::ptrdiff_t>(band.y) * band.stride + band.x;
}

// One row: value i = coefficient i times the bin width, in single precision
// as the plain loop computes it; 8 (SSE2) or 16 (AVX2) at a time. A row's
// last entries come from one more vector that ends where the row ends,
// storing again the same values into the entries it shares with the one
// before; only rows narrower than 4 are done one by one.
inline void scale_row_tail(const int16_t *c, int32_t from, int32_t n, float bin_width, float *row) {
    for (int32_t i = from; i < n; ++i) row[i] = static_cast<float>(c[i]) * bin_width;
}

inline void scale4_sse2(const int16_t *c, __m128 w, float *row) {
    const __m128i x = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(c));
    _mm_storeu_ps(row, _mm_mul_ps(_mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpacklo_epi16(x, x), 16)), w));
}

// Entries from..n-1 of a row of at least 4, fewer than 8 of them.
inline void scale_last_entries(const int16_t *c, int32_t from, int32_t n, __m128 w, float *row) {
    if (from + 4 <= n) {
        scale4_sse2(c + from, w, row + from);
        from += 4;
    }
    if (from < n) scale4_sse2(c + n - 4, w, row + n - 4);
}

void scale_row_sse2(const int16_t *c, int32_t n, float bin_width, float *row) {
    if (n < 4) {
        scale_row_tail(c, 0, n, bin_width, row);
        return;
    }
    const __m128 w = _mm_set1_ps(bin_width);
    int32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(c + i));
        const __m128i lo = _mm_srai_epi32(_mm_unpacklo_epi16(x, x), 16);
        const __m128i hi = _mm_srai_epi32(_mm_unpackhi_epi16(x, x), 16);
        _mm_storeu_ps(row + i, _mm_mul_ps(_mm_cvtepi32_ps(lo), w));
        _mm_storeu_ps(row + i + 4, _mm_mul_ps(_mm_cvtepi32_ps(hi), w));
    }
    scale_last_entries(c, i, n, w, row);
}

// Zeros by our own vector stores (the C runtime's memset of the DLL's hosts
// can be slow); as in the scaled rows, a row's last vector ends where the
// row ends.
inline void zero_last_entries(float *row, int32_t from, int32_t n) {
    if (n < 4) {
        for (int32_t i = from; i < n; ++i) row[i] = 0.0f;
        return;
    }
    for (int32_t i = from; i + 4 < n; i += 4) _mm_storeu_ps(row + i, _mm_setzero_ps());
    _mm_storeu_ps(row + n - 4, _mm_setzero_ps());
}

void zero_row_sse2(float *row, int32_t n) {
    zero_last_entries(row, 0, n);
}

MORVEL_BEGIN_AVX2
void zero_row_avx2(float *row, int32_t n) {
    if (n < 8) {
        zero_last_entries(row, 0, n);
        return;
    }
    for (int32_t i = 0; i + 8 < n; i += 8) _mm256_storeu_ps(row + i, _mm256_setzero_ps());
    _mm256_storeu_ps(row + n - 8, _mm256_setzero_ps());
}

inline void scale8_avx2(const int16_t *c, __m256 w, float *row) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(c));
    _mm256_storeu_ps(row, _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_cvtepi16_epi32(x)), w));
}

void scale_row_avx2(const int16_t *c, int32_t n, float bin_width, float *row) {
    if (n < 8) {
        if (n < 4)
            scale_row_tail(c, 0, n, bin_width, row);
        else
            scale_last_entries(c, 0, n, _mm_set1_ps(bin_width), row);
        return;
    }
    const __m256 w = _mm256_set1_ps(bin_width);
    int32_t i = 0;
    for (; i + 16 <= n; i += 16) {
        scale8_avx2(c + i, w, row + i);
        scale8_avx2(c + i + 8, w, row + i + 8);
    }
    if (i + 8 <= n) {
        scale8_avx2(c + i, w, row + i);
        i += 8;
    }
    if (i < n) scale8_avx2(c + n - 8, w, row + n - 8);
}
MORVEL_END_AVX2

}  // namespace

void scale_band(const SubbandDescriptor &band, float bin_width, const int16_t *coefficients, float *band_values) {
    const int32_t n = band.width * band.height;
    // Not coefficient * 0, which would give -0 for the negative ones.
    if (bin_width == 0.0f) {
        for (int32_t k = 0; k < n; ++k) band_values[k] = 0.0f;
        return;
    }
    for (int32_t k = 0; k < n; ++k) band_values[k] = static_cast<float>(coefficients[k]) * bin_width;
}

void place_band(const SubbandDescriptor &band, const CoefficientPlanes &planes, const float *band_values) {
    float *row = band_origin(band, planes);
    for (int32_t j = 0; j < band.height; ++j, row += band.stride) {
        std::memcpy(row, band_values + static_cast<std::ptrdiff_t>(j) * band.width, band.width * sizeof(float));
    }
}

void scale_and_place_band(const SubbandDescriptor &band, float bin_width, const int16_t *coefficients,
                          const CoefficientPlanes &planes) {
    scale_and_place_band_with(band, bin_width, coefficients, planes, best_simd_level());
}

void scale_and_place_band_with(const SubbandDescriptor &band, float bin_width, const int16_t *coefficients,
                               const CoefficientPlanes &planes, SimdLevel level) {
    if (bin_width == 0.0f) {
        zero_band_with(band, planes, level);
        return;
    }
    const auto scale_row = level == SimdLevel::kAvx2 ? scale_row_avx2 : scale_row_sse2;
    float *row = band_origin(band, planes);
    for (int32_t j = 0; j < band.height; ++j, row += band.stride)
        scale_row(coefficients + static_cast<std::ptrdiff_t>(j) * band.width, band.width, bin_width, row);
}

void zero_band(const SubbandDescriptor &band, const CoefficientPlanes &planes) {
    zero_band_with(band, planes, best_simd_level());
}

void zero_band_with(const SubbandDescriptor &band, const CoefficientPlanes &planes, SimdLevel level) {
    const auto zero_row = level == SimdLevel::kAvx2 ? zero_row_avx2 : zero_row_sse2;
    float *row = band_origin(band, planes);
    for (int32_t j = 0; j < band.height; ++j, row += band.stride) zero_row(row, band.width);
}

}  // namespace morvel
