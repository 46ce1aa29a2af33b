// The vector operations every SIMD kernel of the library is written in, once
// for SSE2 (the floor of every build) and once for AVX2 (chosen at run time).
// A stage writes its kernels once, in its *_kernels.inc, over these names,
// and includes that file twice: in a namespace that uses sse2_ops and in one
// that uses avx2_ops (platform/kernels.h tells how a stage's kernels, its
// reference and its record of kernel pointers are found). Both sets have the
// same names and meanings; only kLanes differs. Each arithmetic operation is
// the plain operation lane by lane, so that a kernel gives the bits of its
// scalar reference. Where the two instruction sets reach a result by
// different instructions (a byte shuffle, a gather, a lane compaction), the
// operation hides it.
//
// Vec holds kLanes floats, IVec kLanes 32-bit integers, DVec kLanes / 2
// doubles. Loads and stores take unaligned addresses unless named aligned.
// A lane mask (IVec) has every bit of a lane set or none; lane_bits gives one
// bit per lane, lane 0 the lowest.
#pragma once

#include <immintrin.h>

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/cpu_features.h"

namespace morvel::simd {

namespace sse2_ops {
using Vec = __m128;
using IVec = __m128i;
using DVec = __m128d;
constexpr int32_t kLanes = 4;

// ---- floats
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
// min and max return b where either is NaN.
inline Vec min(Vec a, Vec b) {
    return _mm_min_ps(a, b);
}
inline Vec max(Vec a, Vec b) {
    return _mm_max_ps(a, b);
}
// The sign bit cleared.
inline Vec abs(Vec a) {
    return _mm_andnot_ps(_mm_set1_ps(-0.0f), a);
}
inline Vec zero() {
    return _mm_setzero_ps();
}
inline Vec bit_or(Vec a, Vec b) {
    return _mm_or_ps(a, b);
}
// True when no bit of any lane is set (+0 in every lane).
inline bool all_bits_zero(Vec v) {
    return _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_castps_si128(v), _mm_setzero_si128())) == 0xFFFF;
}
// Lane masks of the comparisons (false where either is NaN).
inline IVec less(Vec a, Vec b) {
    return _mm_castps_si128(_mm_cmplt_ps(a, b));
}
inline IVec greater_equal(Vec a, Vec b) {
    return _mm_castps_si128(_mm_cmpge_ps(a, b));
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
// Into every level of the cache, ahead of a load.
inline void prefetch(const float *p) {
    _mm_prefetch(reinterpret_cast<const char *>(p), _MM_HINT_T0);
}

// ---- 32-bit integers
inline IVec splat_int(int32_t x) {
    return _mm_set1_epi32(x);
}
// 0, 1, ..., kLanes - 1.
inline IVec lane_indices() {
    return _mm_setr_epi32(0, 1, 2, 3);
}
// kLanes 16-bit integers, sign-extended.
inline IVec load_int16(const int16_t *p) {
    const __m128i x = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(p));
    return _mm_srai_epi32(_mm_unpacklo_epi16(x, x), 16);
}
// kLanes 16-bit integers, each lane saturated to their range.
inline void store_int16(int16_t *p, IVec v) {
    _mm_storel_epi64(reinterpret_cast<__m128i *>(p), _mm_packs_epi32(v, v));
}
inline IVec add(IVec a, IVec b) {
    return _mm_add_epi32(a, b);
}
inline IVec sub(IVec a, IVec b) {
    return _mm_sub_epi32(a, b);
}
inline IVec bit_and(IVec a, IVec b) {
    return _mm_and_si128(a, b);
}
inline IVec bit_or(IVec a, IVec b) {
    return _mm_or_si128(a, b);
}
inline IVec bit_xor(IVec a, IVec b) {
    return _mm_xor_si128(a, b);
}
inline IVec greater(IVec a, IVec b) {
    return _mm_cmpgt_epi32(a, b);
}
// mask ? a : b, lane by lane.
inline IVec select(IVec mask, IVec a, IVec b) {
    return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
}
inline IVec max(IVec a, IVec b) {
    return select(_mm_cmpgt_epi32(a, b), a, b);
}
// -v where the mask is set, v elsewhere.
inline IVec negate_where(IVec mask, IVec v) {
    return _mm_sub_epi32(_mm_xor_si128(v, mask), mask);
}
inline IVec abs(IVec v) {
    return negate_where(_mm_srai_epi32(v, 31), v);
}
inline uint32_t lane_bits(IVec mask) {
    return static_cast<uint32_t>(_mm_movemask_ps(_mm_castsi128_ps(mask)));
}
// table[index] for each lane.
inline IVec gather(const int32_t *table, IVec index) {
    alignas(16) int32_t i[kLanes];
    _mm_store_si128(reinterpret_cast<__m128i *>(i), index);
    return _mm_setr_epi32(table[i[0]], table[i[1]], table[i[2]], table[i[3]]);
}
// kLanes 32-bit integers.
inline IVec load_int(const int32_t *p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
}
inline void store_int(int32_t *p, IVec v) {
    _mm_storeu_si128(reinterpret_cast<__m128i *>(p), v);
}
// Truncated towards zero (0x80000000 where out of range or NaN).
inline IVec truncate(Vec v) {
    return _mm_cvttps_epi32(v);
}
inline Vec to_float(IVec v) {
    return _mm_cvtepi32_ps(v);
}

// ---- doubles: kLanes / 2 a vector
inline DVec zero_doubles() {
    return _mm_setzero_pd();
}
// The low and the high kLanes / 2 lanes, converted.
inline DVec widen_low(Vec v) {
    return _mm_cvtps_pd(v);
}
inline DVec widen_high(Vec v) {
    return _mm_cvtps_pd(_mm_movehl_ps(v, v));
}
// kLanes / 2 floats, converted.
inline DVec load_widened(const float *p) {
    return _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(p))));
}
inline DVec add(DVec a, DVec b) {
    return _mm_add_pd(a, b);
}
inline DVec mul(DVec a, DVec b) {
    return _mm_mul_pd(a, b);
}
inline void store(double *p, DVec v) {
    _mm_storeu_pd(p, v);
}

// ---- lane compaction: the lanes whose bit in `mask` is set, in order, from
// p on; returns their count. (One at a time: SSE2 has no variable shuffle.)
template <typename Out, typename Lane>
inline size_t compress_lanes(Out *p, const Lane *lanes, uint32_t mask) {
    size_t n = 0;
    for (; mask != 0; mask &= mask - 1) p[n++] = static_cast<Out>(lanes[__builtin_ctz(mask)]);
    return n;
}
inline size_t compress_store(float *p, Vec v, uint32_t mask) {
    alignas(16) float lanes[kLanes];
    _mm_store_ps(lanes, v);
    return compress_lanes(p, lanes, mask);
}
inline size_t compress_store(int32_t *p, IVec v, uint32_t mask) {
    alignas(16) int32_t lanes[kLanes];
    _mm_store_si128(reinterpret_cast<__m128i *>(lanes), v);
    return compress_lanes(p, lanes, mask);
}
// Each lane narrowed to 16 bits, which it must fit.
inline size_t compress_store(int16_t *p, IVec v, uint32_t mask) {
    alignas(16) int32_t lanes[kLanes];
    _mm_store_si128(reinterpret_cast<__m128i *>(lanes), v);
    return compress_lanes(p, lanes, mask);
}
}  // namespace sse2_ops

MORVEL_BEGIN_AVX2
namespace avx2_ops {
using Vec = __m256;
using IVec = __m256i;
using DVec = __m256d;
constexpr int32_t kLanes = 8;

// ---- floats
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
inline Vec min(Vec a, Vec b) {
    return _mm256_min_ps(a, b);
}
inline Vec max(Vec a, Vec b) {
    return _mm256_max_ps(a, b);
}
inline Vec abs(Vec a) {
    return _mm256_andnot_ps(_mm256_set1_ps(-0.0f), a);
}
inline Vec zero() {
    return _mm256_setzero_ps();
}
inline Vec bit_or(Vec a, Vec b) {
    return _mm256_or_ps(a, b);
}
inline bool all_bits_zero(Vec v) {
    return _mm256_testz_si256(_mm256_castps_si256(v), _mm256_castps_si256(v)) != 0;
}
inline IVec less(Vec a, Vec b) {
    return _mm256_castps_si256(_mm256_cmp_ps(a, b, _CMP_LT_OQ));
}
inline IVec greater_equal(Vec a, Vec b) {
    return _mm256_castps_si256(_mm256_cmp_ps(a, b, _CMP_GE_OQ));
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
inline void prefetch(const float *p) {
    _mm_prefetch(reinterpret_cast<const char *>(p), _MM_HINT_T0);
}

// ---- 32-bit integers
inline IVec splat_int(int32_t x) {
    return _mm256_set1_epi32(x);
}
inline IVec lane_indices() {
    return _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
}
inline IVec load_int16(const int16_t *p) {
    return _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p)));
}
// The packs saturate within each 128-bit half; the permute joins the halves'
// low quarters.
inline void store_int16(int16_t *p, IVec v) {
    const __m256i narrow = _mm256_permute4x64_epi64(_mm256_packs_epi32(v, v), _MM_SHUFFLE(3, 1, 2, 0));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(p), _mm256_castsi256_si128(narrow));
}
inline IVec add(IVec a, IVec b) {
    return _mm256_add_epi32(a, b);
}
inline IVec sub(IVec a, IVec b) {
    return _mm256_sub_epi32(a, b);
}
inline IVec bit_and(IVec a, IVec b) {
    return _mm256_and_si256(a, b);
}
inline IVec bit_or(IVec a, IVec b) {
    return _mm256_or_si256(a, b);
}
inline IVec bit_xor(IVec a, IVec b) {
    return _mm256_xor_si256(a, b);
}
inline IVec greater(IVec a, IVec b) {
    return _mm256_cmpgt_epi32(a, b);
}
inline IVec select(IVec mask, IVec a, IVec b) {
    return _mm256_blendv_epi8(b, a, mask);
}
inline IVec max(IVec a, IVec b) {
    return _mm256_max_epi32(a, b);
}
inline IVec negate_where(IVec mask, IVec v) {
    return _mm256_sub_epi32(_mm256_xor_si256(v, mask), mask);
}
inline IVec abs(IVec v) {
    return _mm256_abs_epi32(v);
}
inline uint32_t lane_bits(IVec mask) {
    return static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(mask)));
}
inline IVec gather(const int32_t *table, IVec index) {
    return _mm256_i32gather_epi32(table, index, 4);
}
inline IVec load_int(const int32_t *p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
}
inline void store_int(int32_t *p, IVec v) {
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(p), v);
}
inline IVec truncate(Vec v) {
    return _mm256_cvttps_epi32(v);
}
inline Vec to_float(IVec v) {
    return _mm256_cvtepi32_ps(v);
}

// ---- doubles
inline DVec zero_doubles() {
    return _mm256_setzero_pd();
}
inline DVec widen_low(Vec v) {
    return _mm256_cvtps_pd(_mm256_castps256_ps128(v));
}
inline DVec widen_high(Vec v) {
    return _mm256_cvtps_pd(_mm256_extractf128_ps(v, 1));
}
inline DVec load_widened(const float *p) {
    return _mm256_cvtps_pd(_mm_loadu_ps(p));
}
inline DVec add(DVec a, DVec b) {
    return _mm256_add_pd(a, b);
}
inline DVec mul(DVec a, DVec b) {
    return _mm256_mul_pd(a, b);
}
inline void store(double *p, DVec v) {
    _mm256_storeu_pd(p, v);
}

// ---- lane compaction, by one permutation: for each mask of eight lanes,
// the lanes that are set, first. Each stores a whole vector's room at p.
inline constexpr std::array<std::array<int32_t, 8>, 256> kCompressLanes = [] {
    std::array<std::array<int32_t, 8>, 256> t{};
    for (int mask = 0; mask < 256; ++mask) {
        int n = 0;
        for (int lane = 0; lane < 8; ++lane)
            if (mask & (1 << lane)) t[mask][n++] = lane;
    }
    return t;
}();
inline IVec compress_permutation(uint32_t mask) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(kCompressLanes[mask].data()));
}
inline size_t compress_store(float *p, Vec v, uint32_t mask) {
    _mm256_storeu_ps(p, _mm256_permutevar8x32_ps(v, compress_permutation(mask)));
    return static_cast<size_t>(__builtin_popcount(mask));
}
inline size_t compress_store(int32_t *p, IVec v, uint32_t mask) {
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(p), _mm256_permutevar8x32_epi32(v, compress_permutation(mask)));
    return static_cast<size_t>(__builtin_popcount(mask));
}
inline size_t compress_store(int16_t *p, IVec v, uint32_t mask) {
    store_int16(p, _mm256_permutevar8x32_epi32(v, compress_permutation(mask)));
    return static_cast<size_t>(__builtin_popcount(mask));
}
}  // namespace avx2_ops
MORVEL_END_AVX2

}  // namespace morvel::simd
