// The vector operations the float kernels (synthesis, the encoder's analysis
// and colour conversion) are written in, once for SSE2 (the floor of every
// build) and once for AVX2 (chosen at run time). A kernel file includes its
// kernels twice, in a namespace that uses one of the sets; each arithmetic
// operation is the plain float operation lane by lane, so that a kernel gives
// the bits of its scalar reference.
#pragma once

#include <immintrin.h>

#include <cstdint>

#include "platform/cpu_features.h"

namespace morvel::simd {

namespace sse2_ops {
using Vec = __m128;
constexpr int32_t kLanes = 4;
inline Vec load(const float *p) {
    return _mm_loadu_ps(p);
}
inline void store(float *p, Vec v) {
    _mm_storeu_ps(p, v);
}
inline Vec splat(float x) {
    return _mm_set1_ps(x);
}
inline Vec add(Vec a, Vec b) {
    return _mm_add_ps(a, b);
}
inline Vec sub(Vec a, Vec b) {
    return _mm_sub_ps(a, b);
}
inline Vec mul(Vec a, Vec b) {
    return _mm_mul_ps(a, b);
}
inline Vec zero() {
    return _mm_setzero_ps();
}
// Into every level of the cache, ahead of a load.
inline void prefetch(const float *p) {
    _mm_prefetch(reinterpret_cast<const char *>(p), _MM_HINT_T0);
}
inline Vec bit_or(Vec a, Vec b) {
    return _mm_or_ps(a, b);
}
// True when no bit of any lane is set (+0 in every lane).
inline bool all_bits_zero(Vec v) {
    return _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_castps_si128(v), _mm_setzero_si128())) == 0xFFFF;
}
// 2 * kLanes consecutive samples into their even and odd ones.
inline void deinterleave(const float *p, Vec &even, Vec &odd) {
    const Vec a = _mm_loadu_ps(p), b = _mm_loadu_ps(p + 4);
    even = _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
    odd = _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
}
// e0 o0 e1 o1 ... at p.
inline void store_interleaved(float *p, Vec e, Vec o) {
    _mm_storeu_ps(p, _mm_unpacklo_ps(e, o));
    _mm_storeu_ps(p + 4, _mm_unpackhi_ps(e, o));
}
}  // namespace sse2_ops

MORVEL_BEGIN_AVX2
namespace avx2_ops {
using Vec = __m256;
constexpr int32_t kLanes = 8;
inline Vec load(const float *p) {
    return _mm256_loadu_ps(p);
}
inline void store(float *p, Vec v) {
    _mm256_storeu_ps(p, v);
}
inline Vec splat(float x) {
    return _mm256_set1_ps(x);
}
inline Vec add(Vec a, Vec b) {
    return _mm256_add_ps(a, b);
}
inline Vec sub(Vec a, Vec b) {
    return _mm256_sub_ps(a, b);
}
inline Vec mul(Vec a, Vec b) {
    return _mm256_mul_ps(a, b);
}
inline Vec zero() {
    return _mm256_setzero_ps();
}
inline void prefetch(const float *p) {
    _mm_prefetch(reinterpret_cast<const char *>(p), _MM_HINT_T0);
}
inline Vec bit_or(Vec a, Vec b) {
    return _mm256_or_ps(a, b);
}
inline bool all_bits_zero(Vec v) {
    return _mm256_testz_si256(_mm256_castps_si256(v), _mm256_castps_si256(v)) != 0;
}
// The shuffles pick within each 128-bit half; the permute puts the halves'
// pairs in order.
inline void deinterleave(const float *p, Vec &even, Vec &odd) {
    const Vec a = _mm256_loadu_ps(p), b = _mm256_loadu_ps(p + 8);
    const __m256d e = _mm256_castps_pd(_mm256_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));  // 0 2 8 10 | 4 6 12 14
    const __m256d o = _mm256_castps_pd(_mm256_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
    even = _mm256_castpd_ps(_mm256_permute4x64_pd(e, _MM_SHUFFLE(3, 1, 2, 0)));
    odd = _mm256_castpd_ps(_mm256_permute4x64_pd(o, _MM_SHUFFLE(3, 1, 2, 0)));
}
// The unpacks interleave within each 128-bit half.
inline void store_interleaved(float *p, Vec e, Vec o) {
    const Vec a = _mm256_unpacklo_ps(e, o);  // e0 o0 e1 o1 | e4 o4 e5 o5
    const Vec b = _mm256_unpackhi_ps(e, o);  // e2 o2 e3 o3 | e6 o6 e7 o7
    _mm256_storeu_ps(p, _mm256_permute2f128_ps(a, b, 0x20));
    _mm256_storeu_ps(p + 8, _mm256_permute2f128_ps(a, b, 0x31));
}
}  // namespace avx2_ops
MORVEL_END_AVX2

}  // namespace morvel::simd
