// The quantiser's scan: the plain loop, and the same in SSE2 and, chosen at
// run time, AVX2 vectors that skip eight zeros at a time (AVX2 also packs the
// nonzero lanes of eight coefficients together with one permutation).
#include "encode/quantiser.h"

#include <immintrin.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "platform/cpu_features.h"

namespace morvel::encode {

namespace {

// Both the number of coefficients a vector step takes and the number of energy sums. Coefficient k
// goes to sum k % 8 in the plain loop and the vector loops, so that the additions fall in the same
// order whichever is used.
constexpr int32_t kPartialSums = 8;
// The largest int16_t value. The clamp comes before the conversion, which could not represent
// more, and it also leaves room for the negated value.
constexpr float kLargestValue = 32767.0f;

// A coefficient whose magnitude rounds to a nonzero value joins the scan
// (whose arrays hold room for every coefficient and a vector more).
inline void keep(float c, float magnitude, int32_t position, float rounding, BandScan &out) {
    const float m = std::min(magnitude + rounding, kLargestValue);
    // The conversion drops the fraction, so rounding is where a magnitude steps up: with 0.45, 1.7
    // becomes 2.15 and gives 2, while 1.5 becomes 1.95 and gives 1.
    const int16_t q = static_cast<int16_t>(m);
    out.position[out.kept] = position;
    out.value[out.kept] = c < 0.0f ? static_cast<int16_t>(-q) : q;
    // The magnitude is kept in bin widths before rounding and clamping, so the error of the value
    // can still be worked out from it.
    out.magnitude[out.kept] = magnitude;
    ++out.kept;
}

// The coefficients from `from` on, one by one, and the energy of the partial
// sums.
void finish_scan(const float *c, int32_t from, int32_t count, float inverse, float rounding, double *sums,
                 BandScan &out) {
    // The vector scans enter with from at a multiple of 8, so the remaining coefficients continue
    // the same partial sums.
    for (int32_t k = from; k < count; ++k) {
        const float m = std::fabs(c[k]) * inverse;
        // Coefficients that round to zero count in the energy too; the test below decides just
        // whether they join the arrays.
        sums[k % kPartialSums] += static_cast<double>(m) * m;
        if (m + rounding >= 1.0f) keep(c[k], m, k, rounding, out);
    }
    out.energy = ((sums[0] + sums[1]) + (sums[2] + sums[3])) + ((sums[4] + sums[5]) + (sums[6] + sums[7]));
}

// The arrays grow but do not shrink, so one scan can be reused from band to band. Entries from
// kept onwards may be left from an earlier band and mean nothing.
void start(int32_t count, BandScan &out, bool room) {
    out.count = count;
    out.kept = 0;
    out.energy = 0.0;
    const size_t n = room ? static_cast<size_t>(count) + kPartialSums : 0;
    if (out.value.size() < n) {
        out.position.resize(n);
        out.value.resize(n);
        out.magnitude.resize(n);
    }
}

void scan_sse2(const float *c, int32_t count, float inverse, float rounding, BandScan &out) {
    __m128d sums[4] = {_mm_setzero_pd(), _mm_setzero_pd(), _mm_setzero_pd(), _mm_setzero_pd()};
    const __m128 inv = _mm_set1_ps(inverse), round = _mm_set1_ps(rounding), one = _mm_set1_ps(1.0f);
    // Negative zero has the sign bit alone set, so the and-not with it below gives the absolute
    // value.
    const __m128 sign = _mm_set1_ps(-0.0f);
    alignas(16) float m[kPartialSums];
    int32_t k = 0;
    for (; k + kPartialSums <= count; k += kPartialSums) {
        const __m128 a = _mm_mul_ps(_mm_andnot_ps(sign, _mm_loadu_ps(c + k)), inv);
        const __m128 b = _mm_mul_ps(_mm_andnot_ps(sign, _mm_loadu_ps(c + k + 4)), inv);
        // The conversion to double takes the two low floats of a vector; movehl brings the two
        // high ones down for the second conversion.
        const __m128d d[4] = {_mm_cvtps_pd(a), _mm_cvtps_pd(_mm_movehl_ps(a, a)), _mm_cvtps_pd(b),
                              _mm_cvtps_pd(_mm_movehl_ps(b, b))};
        for (int v = 0; v < 4; ++v) sums[v] = _mm_add_pd(sums[v], _mm_mul_pd(d[v], d[v]));
        // Bit n of the mask stands for coefficient k + n, by the same test as in finish_scan.
        int mask = _mm_movemask_ps(_mm_cmpge_ps(_mm_add_ps(a, round), one)) |
                   _mm_movemask_ps(_mm_cmpge_ps(_mm_add_ps(b, round), one)) << 4;
        if (mask == 0) continue;
        _mm_store_ps(m, a);
        _mm_store_ps(m + 4, b);
        // Clearing the lowest set bit each time visits the lanes in ascending order, so the
        // positions stay sorted. A mask with bits 2 and 5 set gives lane 2, then lane 5.
        for (; mask != 0; mask &= mask - 1) {
            const int32_t lane = __builtin_ctz(static_cast<unsigned>(mask));
            keep(c[k + lane], m[lane], k + lane, rounding, out);
        }
    }
    alignas(16) double partial[kPartialSums];
    // Vector v holds the sums of lanes 2v and 2v + 1, so storing them in turn gives the order
    // finish_scan expects.
    for (int v = 0; v < 4; ++v) _mm_store_pd(partial + 2 * v, sums[v]);
    finish_scan(c, k, count, inverse, rounding, partial, out);
}

MORVEL_BEGIN_AVX2
// For each mask of eight lanes, the lanes that are set, first, as the
// indices of a permutation.
struct PackTable {
    std::array<std::array<int32_t, 8>, 256> lanes;
};

// Mask 18, with bits 1 and 4 set, gives the lanes 1, 4 and then zeros. The zeros repeat lane 0 in
// the unused places, which lie beyond the count of kept lanes.
constexpr PackTable make_pack_table() {
    PackTable t{};
    for (int mask = 0; mask < 256; ++mask) {
        int n = 0;
        for (int lane = 0; lane < 8; ++lane)
            if (mask & (1 << lane)) t.lanes[mask][n++] = lane;
    }
    return t;
}

constexpr PackTable kPackTable = make_pack_table();

void scan_avx2(const float *c, int32_t count, float inverse, float rounding, BandScan &out) {
    __m256d sums[2] = {_mm256_setzero_pd(), _mm256_setzero_pd()};
    const __m256 inv = _mm256_set1_ps(inverse), round = _mm256_set1_ps(rounding), one = _mm256_set1_ps(1.0f);
    const __m256 sign = _mm256_set1_ps(-0.0f), largest = _mm256_set1_ps(kLargestValue);
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    int32_t k = 0;
    for (; k + kPartialSums <= count; k += kPartialSums) {
        const __m256 x = _mm256_loadu_ps(c + k);
        const __m256 m = _mm256_mul_ps(_mm256_andnot_ps(sign, x), inv);
        const __m256d lo = _mm256_cvtps_pd(_mm256_castps256_ps128(m)), hi = _mm256_cvtps_pd(_mm256_extractf128_ps(m, 1));
        sums[0] = _mm256_add_pd(sums[0], _mm256_mul_pd(lo, lo));
        sums[1] = _mm256_add_pd(sums[1], _mm256_mul_pd(hi, hi));
        const __m256 rounded = _mm256_add_ps(m, round);
        const int mask = _mm256_movemask_ps(_mm256_cmp_ps(rounded, one, _CMP_GE_OQ));
        if (mask == 0) continue;
        // keep()'s value: the integer part of the clamped sum, the
        // coefficient's sign (x ^ s) - s with s all ones for a negative x.
        const __m256i q = _mm256_cvttps_epi32(_mm256_min_ps(rounded, largest));
        // The arithmetic shift spreads the sign bit of the float over the whole lane: all ones for
        // a negative coefficient, else zero.
        const __m256i s = _mm256_srai_epi32(_mm256_castps_si256(x), 31);
        const __m256i value = _mm256_sub_epi32(_mm256_xor_si256(q, s), s);
        const __m256i pick = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(kPackTable.lanes[mask].data()));
        // Eight entries are stored from here whatever the mask, and kept advances by the set lanes
        // alone, so the next store overwrites the surplus. As at is at most k, the stores end
        // within the first count entries.
        const size_t at = out.kept;
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out.position.data() + at),
                            _mm256_permutevar8x32_epi32(_mm256_add_epi32(lanes, _mm256_set1_epi32(k)), pick));
        _mm256_storeu_ps(out.magnitude.data() + at, _mm256_permutevar8x32_ps(m, pick));
        const __m256i packed = _mm256_permutevar8x32_epi32(value, pick);
        // The pack works on each 128-bit half separately and leaves the lanes as 0-3, 0-3, 4-7,
        // 4-7 in groups of 64 bits. The permutation puts the first and third groups together, so
        // the low half holds all eight values in order.
        const __m256i narrow = _mm256_permute4x64_epi64(_mm256_packs_epi32(packed, packed), _MM_SHUFFLE(3, 1, 2, 0));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out.value.data() + at), _mm256_castsi256_si128(narrow));
        out.kept = at + static_cast<size_t>(__builtin_popcount(static_cast<unsigned>(mask)));
    }
    alignas(32) double partial[kPartialSums];
    // The low vector holds the sums of lanes 0 to 3 and the high one those of lanes 4 to 7,
    // matching k % 8.
    _mm256_store_pd(partial, sums[0]);
    _mm256_store_pd(partial + 4, sums[1]);
    finish_scan(c, k, count, inverse, rounding, partial, out);
}
MORVEL_END_AVX2

}  // namespace

void scan_band(const float *coefficients, int32_t count, uint16_t width_q8, float rounding, BandScan &out) {
    scan_band_with(coefficients, count, width_q8, rounding, out, best_simd_level());
}

// A level other than kAvx2 takes the SSE2 scan. A caller that passes kAvx2 itself must know that
// the processor has it.
void scan_band_with(const float *coefficients, int32_t count, uint16_t width_q8, float rounding, BandScan &out,
                    SimdLevel level) {
    start(count, out, width_q8 != 0);
    // Width 0 means an absent band: the scan stays empty with energy 0, and the division below is
    // avoided.
    if (width_q8 == 0) return;
    // The width has 8 fraction bits: 512 stands for a bin 2.0 wide and gives an inverse of 0.5, so
    // a coefficient of 3.4 has the magnitude 1.7.
    const float inverse = 256.0f / static_cast<float>(width_q8);
    if (level == SimdLevel::kAvx2)
        scan_avx2(coefficients, count, inverse, rounding, out);
    else
        scan_sse2(coefficients, count, inverse, rounding, out);
}

// Runs the whole band through the plain loop that the vector scans use for their remainder, which
// gives a result to compare theirs with.
void scan_band_ref(const float *coefficients, int32_t count, uint16_t width_q8, float rounding, BandScan &out) {
    start(count, out, width_q8 != 0);
    if (width_q8 == 0) return;
    double sums[kPartialSums] = {};
    finish_scan(coefficients, 0, count, 256.0f / static_cast<float>(width_q8), rounding, sums, out);
}

}  // namespace morvel::encode
