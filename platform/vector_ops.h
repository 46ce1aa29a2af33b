// The vector operations every SIMD kernel of the library is written in, once
// for SSE2 (the floor of every build) and once for AVX2 (chosen at run time).
// A stage writes its kernels once, in its *_kernels.inc, over these names,
// and compiles that file once per set through platform/kernels_per_set.inc,
// in a namespace that uses sse2_ops and in one that uses avx2_ops
// (platform/kernels.h tells how a stage's kernels, its reference and its
// record of kernel pointers are found). Both sets have the same names and
// meanings; only kLanes differs. Each arithmetic operation is
// the plain operation lane by lane, so that a kernel gives the bits of its
// scalar reference. Where the two instruction sets reach a result by
// different instructions (a byte shuffle, a gather, a lane compaction), the
// operation hides it.
//
// Vec holds kLanes floats, IVec kLanes 32-bit integers, HVec kLanes 16-bit
// integers, DVec kLanes / 2 doubles, Pixels kLanes pixels of three bytes.
// Loads and stores take unaligned addresses unless named aligned.
// A lane mask (IVec) has every bit of a lane set or none; lane_bits gives one
// bit per lane, lane 0 the lowest.
#pragma once

#include <immintrin.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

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
// kLanes / 2 floats, each twice: p[0] p[0] p[1] p[1] ...
inline Vec load_doubled(const float *p) {
    const __m128 q = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(p)));
    return _mm_unpacklo_ps(q, q);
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
// A vector's bytes as they stand in memory.
inline IVec load_bytes(const void *p) {
    return _mm_loadu_si128(static_cast<const __m128i *>(p));
}
inline void store_bytes(void *p, IVec v) {
    _mm_storeu_si128(static_cast<__m128i *>(p), v);
}
// p a multiple of the vector's size.
inline void store_bytes_aligned(void *p, IVec v) {
    _mm_store_si128(static_cast<__m128i *>(p), v);
}
inline IVec zero_int() {
    return _mm_setzero_si128();
}
// kLanes 16-bit integers, sign-extended.
inline IVec load_int16(const int16_t *p) {
    const __m128i x = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(p));
    return _mm_srai_epi32(_mm_unpacklo_epi16(x, x), 16);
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
inline IVec shift_left(IVec v, int bits) {
    return _mm_slli_epi32(v, bits);
}
// Zeros shifted in.
inline IVec shift_right(IVec v, int bits) {
    return _mm_srli_epi32(v, bits);
}
// Each lane by the count in the same lane of `bits` (0 or more; 0 from 32
// on). SSE2 shifts every lane by one count: here each lane is multiplied by
// 2 to its count, made as a float's exponent (2^31 converts to 0x80000000,
// as wanted), the even and the odd lanes' low products joined.
inline IVec shift_left(IVec v, IVec bits) {
    const __m128i exponent = _mm_slli_epi32(_mm_add_epi32(bits, _mm_set1_epi32(127)), 23);
    const __m128i power = _mm_cvttps_epi32(_mm_castsi128_ps(exponent));
    const __m128i even = _mm_mul_epu32(v, power);
    const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(v, 32), _mm_srli_epi64(power, 32));
    const __m128i product = _mm_unpacklo_epi32(_mm_shuffle_epi32(even, 0x08), _mm_shuffle_epi32(odd, 0x08));
    return _mm_and_si128(product, _mm_cmpgt_epi32(_mm_set1_epi32(32), bits));
}
// Copies of the sign bit shifted in.
inline IVec shift_right_arithmetic(IVec v, int bits) {
    return _mm_srai_epi32(v, bits);
}
// Each 32-bit lane holding the 16-bit pair (low, high).
inline IVec splat_int16_pairs(int16_t low, int16_t high) {
    return _mm_set1_epi32(static_cast<int32_t>((static_cast<uint32_t>(static_cast<uint16_t>(high)) << 16) |
                                               static_cast<uint16_t>(low)));
}
// The products of the lanes' 16-bit pairs, summed per 32-bit lane.
inline IVec multiply_add_pairs(IVec a, IVec b) {
    return _mm_madd_epi16(a, b);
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
// The four bytes of each lane in reverse order: those of each 16-bit half
// swapped, then the halves.
inline IVec reverse_lane_bytes(IVec v) {
    v = _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
    return _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, 0xB1), 0xB1);
}
// table[index] for each lane.
inline IVec gather(const int32_t *table, IVec index) {
    alignas(16) int32_t i[kLanes];
    _mm_store_si128(reinterpret_cast<__m128i *>(i), index);
    return _mm_setr_epi32(table[i[0]], table[i[1]], table[i[2]], table[i[3]]);
}
// kLanes pairs of pixels of three bytes (6 kLanes bytes at p), a pair a
// lane: its bytes 0 to 3 in `first` (byte 0 lowest), its bytes 4 and 5 in
// the low half of `second`, whose high half is 0. (Lane by lane: SSE2 has
// no byte shuffle.)
inline void load_pixel_pairs(const uint8_t *p, IVec &first, IVec &second) {
    alignas(16) uint32_t a[kLanes], b[kLanes];
    for (int32_t k = 0; k < kLanes; ++k) {
        std::memcpy(&a[k], p + 6 * k, 4);
        b[k] = p[6 * k + 4] | static_cast<uint32_t>(p[6 * k + 5]) << 8;
    }
    first = _mm_load_si128(reinterpret_cast<const __m128i *>(a));
    second = _mm_load_si128(reinterpret_cast<const __m128i *>(b));
}
// Truncated towards zero (0x80000000 where out of range or NaN).
inline IVec truncate(Vec v) {
    return _mm_cvttps_epi32(v);
}
inline Vec to_float(IVec v) {
    return _mm_cvtepi32_ps(v);
}

// ---- 16-bit lanes. HVec holds kLanes of them, each from a 32-bit lane.
using HVec = __m128i;
// Each lane saturated to 16 bits.
inline HVec narrow_int16(IVec v) {
    return _mm_packs_epi32(v, v);
}
inline HVec load_int16_lanes(const void *p) {
    return _mm_loadl_epi64(static_cast<const __m128i *>(p));
}
inline void store_int16_lanes(void *p, HVec v) {
    _mm_storel_epi64(static_cast<__m128i *>(p), v);
}
inline HVec splat_int16(int16_t x) {
    return _mm_set1_epi16(x);
}
// kLanes 16-bit integers, each lane saturated to their range.
inline void store_int16(int16_t *p, IVec v) {
    store_int16_lanes(p, narrow_int16(v));
}
// The lanes of a, then those of b, each saturated to 16 bits: 2 kLanes
// 16-bit integers in order.
inline IVec narrow_int16_pair(IVec a, IVec b) {
    return _mm_packs_epi32(a, b);
}

// ---- pixels of three bytes. Each value rounded half up after a clamp to
// [low, high], whole numbers with 0 < low <= high < 255 (NaN takes low);
// kLanes pixels of three such values, in the arrangement the pixel stores
// take: 3 kLanes bytes at p, pixel by pixel, and after them 4 bytes that the
// next store must cover; or exactly 3 kLanes bytes; or each pixel with a
// zero byte after its three, 4 kLanes bytes. (Here a pixel's bytes stand in
// a 32-bit lane, for SSE2 has no byte shuffle.)
inline IVec round_clamped(Vec v, int32_t low, int32_t high) {
    v = _mm_max_ps(v, _mm_set1_ps(static_cast<float>(low)));
    v = _mm_min_ps(v, _mm_set1_ps(static_cast<float>(high)));
    return _mm_cvttps_epi32(_mm_add_ps(v, _mm_set1_ps(0.5f)));
}
struct Pixels {
    __m128i words;
};
inline Pixels pixel_bytes(Vec first, Vec second, Vec third, int32_t low, int32_t high) {
    const __m128i a = round_clamped(first, low, high), b = round_clamped(second, low, high);
    const __m128i c = round_clamped(third, low, high);
    return {_mm_or_si128(a, _mm_or_si128(_mm_slli_epi32(b, 8), _mm_slli_epi32(c, 16)))};
}
// The two pixels of each 64-bit half joined into six bytes, then the upper
// six moved down against the lower: twelve bytes at the bottom.
inline __m128i pixel_bytes3(Pixels p) {
    const __m128i even = _mm_set_epi32(0, 0x00FFFFFF, 0, 0x00FFFFFF);
    const __m128i x = _mm_or_si128(_mm_and_si128(p.words, even), _mm_srli_epi64(_mm_andnot_si128(even, p.words), 8));
    return _mm_or_si128(_mm_move_epi64(x), _mm_slli_si128(_mm_srli_si128(x, 8), 6));
}
inline void store_pixels3(uint8_t *p, Pixels pixels) {
    _mm_storeu_si128(reinterpret_cast<__m128i *>(p), pixel_bytes3(pixels));
}
inline void store_pixels3_exact(uint8_t *p, Pixels pixels) {
    const __m128i x = pixel_bytes3(pixels);
    _mm_storel_epi64(reinterpret_cast<__m128i *>(p), x);
    const uint32_t last = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(x, 8)));
    std::memcpy(p + 8, &last, 4);
}
inline void store_pixels4(uint8_t *p, Pixels pixels) {
    _mm_storeu_si128(reinterpret_cast<__m128i *>(p), pixels.words);
}
// kLanes pixels of three bytes, one per 32-bit lane as b0 | b1 << 8 |
// b2 << 16 | (anything) << 24; reads up to four bytes past them.
inline IVec load_pixels3(const uint8_t *p) {
    int32_t w[kLanes];
    for (int32_t k = 0; k < kLanes; ++k) std::memcpy(&w[k], p + 3 * k, 4);
    return _mm_setr_epi32(w[0], w[1], w[2], w[3]);
}
// The 4 kLanes lanes of v, each saturated to 0..255, as bytes in order.
inline void store_lane_bytes(uint8_t *p, const IVec (&v)[4]) {
    const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(v[0], v[1]), _mm_packs_epi32(v[2], v[3]));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(p), bytes);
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
inline Vec load_doubled(const float *p) {
    const __m128 q = _mm_loadu_ps(p);
    return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_unpacklo_ps(q, q)), _mm_unpackhi_ps(q, q), 1);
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
inline IVec load_bytes(const void *p) {
    return _mm256_loadu_si256(static_cast<const __m256i *>(p));
}
inline void store_bytes(void *p, IVec v) {
    _mm256_storeu_si256(static_cast<__m256i *>(p), v);
}
inline void store_bytes_aligned(void *p, IVec v) {
    _mm256_store_si256(static_cast<__m256i *>(p), v);
}
inline IVec zero_int() {
    return _mm256_setzero_si256();
}
inline IVec load_int16(const int16_t *p) {
    return _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p)));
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
inline IVec shift_left(IVec v, int bits) {
    return _mm256_slli_epi32(v, bits);
}
inline IVec shift_right(IVec v, int bits) {
    return _mm256_srli_epi32(v, bits);
}
inline IVec shift_left(IVec v, IVec bits) {
    return _mm256_sllv_epi32(v, bits);
}
inline IVec shift_right_arithmetic(IVec v, int bits) {
    return _mm256_srai_epi32(v, bits);
}
inline IVec splat_int16_pairs(int16_t low, int16_t high) {
    return _mm256_set1_epi32(static_cast<int32_t>((static_cast<uint32_t>(static_cast<uint16_t>(high)) << 16) |
                                                  static_cast<uint16_t>(low)));
}
inline IVec multiply_add_pairs(IVec a, IVec b) {
    return _mm256_madd_epi16(a, b);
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
inline IVec reverse_lane_bytes(IVec v) {
    return _mm256_shuffle_epi8(v, _mm256_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12, 3, 2, 1, 0, 7,
                                                   6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12));
}
inline IVec gather(const int32_t *table, IVec index) {
    return _mm256_i32gather_epi32(table, index, 4);
}
// Two pairs in each 128-bit half of two loads (pairs 0, 1 | 4, 5 from bytes
// 0 and 24, pairs 2, 3 | 6, 7 from bytes 12 and 32, this one 4 bytes in so
// as not to read past the 48), each half shuffled to [first words of its
// pairs, second words of its pairs]; the unpacks join the halves' words in
// pair order.
inline void load_pixel_pairs(const uint8_t *p, IVec &first, IVec &second) {
    const auto half = [](const uint8_t *q) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(q)); };
    constexpr char z = -1;  // a zero byte
    const __m256i at0 = _mm256_setr_epi8(0, 1, 2, 3, 6, 7, 8, 9, 4, 5, z, z, 10, 11, z, z,  //
                                         0, 1, 2, 3, 6, 7, 8, 9, 4, 5, z, z, 10, 11, z, z);
    const __m256i at4 = _mm256_setr_epi8(0, 1, 2, 3, 6, 7, 8, 9, 4, 5, z, z, 10, 11, z, z,  //
                                         4, 5, 6, 7, 10, 11, 12, 13, 8, 9, z, z, 14, 15, z, z);
    const __m256i x =
        _mm256_shuffle_epi8(_mm256_inserti128_si256(_mm256_castsi128_si256(half(p)), half(p + 24), 1), at0);
    const __m256i y =
        _mm256_shuffle_epi8(_mm256_inserti128_si256(_mm256_castsi128_si256(half(p + 12)), half(p + 32), 1), at4);
    first = _mm256_unpacklo_epi64(x, y);
    second = _mm256_unpackhi_epi64(x, y);
}
inline IVec truncate(Vec v) {
    return _mm256_cvttps_epi32(v);
}
inline Vec to_float(IVec v) {
    return _mm256_cvtepi32_ps(v);
}

// ---- 16-bit lanes
using HVec = __m128i;
// The packs saturate within each 128-bit half; the permute joins the halves'
// low quarters.
inline HVec narrow_int16(IVec v) {
    return _mm256_castsi256_si128(_mm256_permute4x64_epi64(_mm256_packs_epi32(v, v), _MM_SHUFFLE(3, 1, 2, 0)));
}
inline HVec load_int16_lanes(const void *p) {
    return _mm_loadu_si128(static_cast<const __m128i *>(p));
}
inline void store_int16_lanes(void *p, HVec v) {
    _mm_storeu_si128(static_cast<__m128i *>(p), v);
}
inline HVec splat_int16(int16_t x) {
    return _mm_set1_epi16(x);
}
inline HVec bit_and(HVec a, HVec b) {
    return _mm_and_si128(a, b);
}
inline HVec bit_or(HVec a, HVec b) {
    return _mm_or_si128(a, b);
}
inline void store_int16(int16_t *p, IVec v) {
    store_int16_lanes(p, narrow_int16(v));
}
inline IVec narrow_int16_pair(IVec a, IVec b) {
    return _mm256_permute4x64_epi64(_mm256_packs_epi32(a, b), _MM_SHUFFLE(3, 1, 2, 0));
}

// ---- pixels of three bytes. The top of the clamp in floats, before the
// rounding (min returns its second operand, the value, for NaN); its bottom
// on the integers, which take every value below low, NaN and what is too
// large to convert included, to 0 or less (truncation towards zero, or the
// conversion's 0x80000000); for pixels, the saturating packs take those to
// 0 and the bytes' max to low. Within each 128-bit half, the pixels stand in
// planes: four pixels' first bytes, then their second, then their third
// (then the third again).
inline IVec rounded_below(Vec v, int32_t high) {
    v = _mm256_min_ps(_mm256_set1_ps(static_cast<float>(high)), v);
    return _mm256_cvttps_epi32(_mm256_add_ps(v, _mm256_set1_ps(0.5f)));
}
inline IVec round_clamped(Vec v, int32_t low, int32_t high) {
    return _mm256_max_epi32(rounded_below(v, high), _mm256_set1_epi32(low));
}
struct Pixels {
    __m256i planes;
};
inline Pixels pixel_bytes(Vec first, Vec second, Vec third, int32_t low, int32_t high) {
    const __m256i c = rounded_below(third, high);
    const __m256i ab = _mm256_packs_epi32(rounded_below(first, high), rounded_below(second, high));
    const __m256i bytes = _mm256_packus_epi16(ab, _mm256_packs_epi32(c, c));
    return {_mm256_max_epu8(bytes, _mm256_set1_epi8(static_cast<int8_t>(low)))};
}
// Each half's twelve bytes at its bottom, in pixel order.
inline __m256i pixel_bytes3(Pixels p) {
    return _mm256_shuffle_epi8(p.planes, _mm256_setr_epi8(0, 4, 8, 1, 5, 9, 2, 6, 10, 3, 7, 11, -1, -1, -1, -1, 0, 4,
                                                          8, 1, 5, 9, 2, 6, 10, 3, 7, 11, -1, -1, -1, -1));
}
// Each half stored whole: the second store covers the four bytes past the
// first half's twelve.
inline void store_pixels3(uint8_t *p, Pixels pixels) {
    const __m256i x = pixel_bytes3(pixels);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(p), _mm256_castsi256_si128(x));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(p + 12), _mm256_extracti128_si256(x, 1));
}
// The halves joined first, so that nothing past the 24 bytes is written.
inline void store_pixels3_exact(uint8_t *p, Pixels pixels) {
    const __m256i x = _mm256_permutevar8x32_epi32(pixel_bytes3(pixels), _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 7, 7));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(p), _mm256_castsi256_si128(x));
    _mm_storel_epi64(reinterpret_cast<__m128i *>(p + 16), _mm256_extracti128_si256(x, 1));
}
inline void store_pixels4(uint8_t *p, Pixels pixels) {
    const __m256i x = _mm256_shuffle_epi8(pixels.planes, _mm256_setr_epi8(0, 4, 8, -1, 1, 5, 9, -1, 2, 6, 10, -1, 3,
                                                                          7, 11, -1, 0, 4, 8, -1, 1, 5, 9, -1, 2, 6,
                                                                          10, -1, 3, 7, 11, -1));
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(p), x);
}
// Pixels 0 to 3 from the first 12 bytes, 4 to 7 from the 12 after them.
inline IVec load_pixels3(const uint8_t *p) {
    const __m256i bytes = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p))),
        _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 12)), 1);
    return _mm256_shuffle_epi8(bytes, _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1, 0, 1, 2,
                                                       -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1));
}
// The packs work within each 128-bit half; the permute puts the four lanes
// of each 32-bit piece in order.
inline void store_lane_bytes(uint8_t *p, const IVec (&v)[4]) {
    const __m256i bytes = _mm256_packus_epi16(_mm256_packs_epi32(v[0], v[1]), _mm256_packs_epi32(v[2], v[3]));
    const __m256i ordered = _mm256_permutevar8x32_epi32(bytes, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(p), ordered);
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
