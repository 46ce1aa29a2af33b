// The stream's colour conversion: the kernels of each instruction set, with
// the operations this stage alone needs (multiply-adds of 16-bit pairs, the
// shifts, B, G, R bytes into 32-bit lanes and back to bytes).
#include "cli/stream_colour_kernels.h"

#include <immintrin.h>

#include <cstring>

#include "platform/vector_ops.h"

namespace morvel::cli {

namespace sse2 {
using namespace simd::sse2_ops;
constexpr uint32_t kPixels = 4;
inline IVec splat_pairs(int32_t lo, int32_t hi) {
    return _mm_set1_epi32(static_cast<int32_t>((static_cast<uint32_t>(hi) << 16) | (static_cast<uint32_t>(lo) & 0xFFFFu)));
}
inline IVec load_pixels(const uint8_t *p) {
    int32_t w[4];
    for (int k = 0; k < 4; ++k) std::memcpy(&w[k], p + 3 * k, 4);
    return _mm_setr_epi32(w[0], w[1], w[2], w[3]);
}
inline IVec madd(IVec a, IVec b) {
    return _mm_madd_epi16(a, b);
}
inline IVec shift_right_logical8(IVec a) {
    return _mm_srli_epi32(a, 8);
}
inline IVec shift_right_arithmetic15(IVec a) {
    return _mm_srai_epi32(a, 15);
}
inline void store_bytes(uint8_t *out, const IVec (&v)[4]) {
    const __m128i words = _mm_packus_epi16(_mm_packs_epi32(v[0], v[1]), _mm_packs_epi32(v[2], v[3]));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out), words);
}
#include "cli/stream_colour_kernels.inc"
}  // namespace sse2

MORVEL_BEGIN_AVX2
namespace avx2 {
using namespace simd::avx2_ops;
constexpr uint32_t kPixels = 8;
inline IVec splat_pairs(int32_t lo, int32_t hi) {
    return _mm256_set1_epi32(
        static_cast<int32_t>((static_cast<uint32_t>(hi) << 16) | (static_cast<uint32_t>(lo) & 0xFFFFu)));
}
// Pixels 0 to 3 from the first 12 bytes, 4 to 7 from the 12 after them.
inline IVec load_pixels(const uint8_t *p) {
    const __m256i bytes = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p))),
        _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 12)), 1);
    return _mm256_shuffle_epi8(bytes, _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1, 0, 1, 2,
                                                       -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1));
}
inline IVec madd(IVec a, IVec b) {
    return _mm256_madd_epi16(a, b);
}
inline IVec shift_right_logical8(IVec a) {
    return _mm256_srli_epi32(a, 8);
}
inline IVec shift_right_arithmetic15(IVec a) {
    return _mm256_srai_epi32(a, 15);
}
// The packs work within each 128-bit half; the permute puts the four
// pixels of each 32-bit piece in order.
inline void store_bytes(uint8_t *out, const IVec (&v)[4]) {
    const __m256i bytes = _mm256_packus_epi16(_mm256_packs_epi32(v[0], v[1]), _mm256_packs_epi32(v[2], v[3]));
    const __m256i ordered = _mm256_permutevar8x32_epi32(bytes, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(out), ordered);
}
#include "cli/stream_colour_kernels.inc"
}  // namespace avx2
MORVEL_END_AVX2

StreamColourKernels stream_colour_kernels_for(SimdLevel level) {
    return level == SimdLevel::kAvx2 ? avx2::kKernels : sse2::kKernels;
}

}  // namespace morvel::cli
