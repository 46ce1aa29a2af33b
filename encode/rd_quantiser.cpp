// Rate-distortion-optimised quantisation.
#include "encode/rd_quantiser.h"

#include <immintrin.h>

#include <cstdlib>

#include "encode/band_coder.h"
#include "encode/code_lengths.h"
#include "platform/cpu_features.h"

namespace morvel::encode {

namespace {

// Bits of the run of r zeros in front of a value, or ending the band.
int32_t run_bits(const RunCoster &runs, int32_t r, bool last, bool end_of_band) {
    if (r == 0) return 0;
    return last ? runs.trailing_cost(r, end_of_band) : runs.cost(r);
}

}  // namespace

RdBand rd_step_values(const BandScan &scan, double lambda, int table, bool end_of_band, std::vector<int16_t> &v) {
    RdBand out;
    out.energy = scan.energy;
    const size_t n = scan.nonzero();
    v.resize(n);
    end_of_band = end_of_band && table_mode(table) == 1;
    const int32_t *looked_up = value_bits_table(table) + kTabulatedValues;
    const auto bits_of = [&](int32_t value) {
        return value >= -kTabulatedValues && value <= kTabulatedValues ? looked_up[value]
                                                                       : escape_value_bits(table, std::abs(value));
    };
    const RunCoster &runs = run_coster(table);
    const float weight = static_cast<float>(lambda);
    double distortion = out.energy;
    int64_t bits = 0;
    int32_t next = 0;  // the first coefficient after the last value
    // The decisions are as likely one way as the other: they select rather
    // than branch.
    for (size_t i = 0; i < n; ++i) {
        const int32_t q = scan.value[i];
        const int32_t m = std::abs(q);
        const int32_t toward_zero = q < 0 ? q + 1 : q - 1;
        const int32_t b0 = bits_of(q), b1 = m >= 2 ? bits_of(toward_zero) : kNoCoding;
        // Error e with q, e + 1 one step down: the step adds 2 e + 1.
        const float u = scan.magnitude[i];
        const float e = u - static_cast<float>(m);
        const bool step = m >= 2 && 2.0f * e + 1.0f < weight * static_cast<float>(b0 - b1);
        v[i] = static_cast<int16_t>(step ? toward_zero : q);
        const int32_t value_cost = step ? b1 : b0;
        if (value_cost == kNoCoding) return out;
        // (In double: the two squares of a large magnitude nearly cancel.)
        const double kept = static_cast<double>(u) - std::abs(static_cast<int32_t>(v[i]));
        distortion += kept * kept - static_cast<double>(u) * u;
        bits += runs.cost(scan.position[i] - next) + value_cost;
        next = scan.position[i] + 1;
    }
    out.codable = true;
    out.distortion = distortion;
    out.bits = bits + run_bits(runs, scan.count - next, true, end_of_band);
    return out;
}

namespace {

// The value's bits in the table (kNoCoding for 0).
inline int32_t bits_in(int table, const int32_t *looked_up, int32_t value) {
    return value >= -kTabulatedValues && value <= kTabulatedValues ? looked_up[value]
                                                                   : escape_value_bits(table, std::abs(value));
}

// The step of one value: one toward zero where the bits it saves outweigh
// the error it adds (the error e of q becomes e + 1: 2 e + 1 more).
inline int16_t stepped(int table, const int32_t *looked_up, int32_t q, float u, float weight) {
    const int32_t toward_zero = q < 0 ? q + 1 : q - 1;
    // (0 costs kNoCoding: a value of 1 never steps.)
    const int32_t b0 = bits_in(table, looked_up, q), b1 = bits_in(table, looked_up, toward_zero);
    const float e0 = u - static_cast<float>(std::abs(q));
    return static_cast<int16_t>(2.0f * e0 + 1.0f < weight * static_cast<float>(b0 - b1) ? toward_zero : q);
}

void step_values_plain(const BandScan &scan, int table, float weight, int16_t *v) {
    const int32_t *looked_up = value_bits_table(table) + kTabulatedValues;
    for (size_t i = 0; i < scan.nonzero(); ++i)
        v[i] = stepped(table, looked_up, scan.value[i], scan.magnitude[i], weight);
}

MORVEL_BEGIN_AVX2
// Eight values at a time, their bits gathered from the table; a group with a
// value beyond the table goes through stepped().
void step_values_avx2(const BandScan &scan, int table, float weight, int16_t *v) {
    const int32_t *looked_up = value_bits_table(table) + kTabulatedValues;
    const size_t n = scan.nonzero();
    const __m256i zero = _mm256_setzero_si256(), limit = _mm256_set1_epi32(kTabulatedValues);
    const __m256i low = _mm256_set1_epi32(-kTabulatedValues);
    const __m256 two = _mm256_set1_ps(2.0f), one = _mm256_set1_ps(1.0f), w = _mm256_set1_ps(weight);
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i q = _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(scan.value.data() + i)));
        const __m256i m = _mm256_abs_epi32(q);
        if (_mm256_movemask_epi8(_mm256_cmpgt_epi32(m, limit)) != 0) {
            for (size_t k = i; k < i + 8; ++k) v[k] = stepped(table, looked_up, scan.value[k], scan.magnitude[k], weight);
            continue;
        }
        // q - 1 for a positive q, q + 1 for a negative one (the masks are -1).
        const __m256i toward_zero =
            _mm256_add_epi32(_mm256_sub_epi32(q, _mm256_cmpgt_epi32(zero, q)), _mm256_cmpgt_epi32(q, zero));
        const __m256i b0 = _mm256_i32gather_epi32(looked_up, q, 4);
        const __m256i b1 = _mm256_i32gather_epi32(looked_up, _mm256_max_epi32(toward_zero, low), 4);
        const __m256 e0 = _mm256_sub_ps(_mm256_loadu_ps(scan.magnitude.data() + i), _mm256_cvtepi32_ps(m));
        const __m256 lhs = _mm256_add_ps(_mm256_mul_ps(two, e0), one);
        const __m256 rhs = _mm256_mul_ps(w, _mm256_cvtepi32_ps(_mm256_sub_epi32(b0, b1)));
        const __m256i step = _mm256_castps_si256(_mm256_cmp_ps(lhs, rhs, _CMP_LT_OQ));
        const __m256i value = _mm256_blendv_epi8(q, toward_zero, step);
        const __m256i narrow = _mm256_permute4x64_epi64(_mm256_packs_epi32(value, value), _MM_SHUFFLE(3, 1, 2, 0));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(v + i), _mm256_castsi256_si128(narrow));
    }
    for (; i < n; ++i) v[i] = stepped(table, looked_up, scan.value[i], scan.magnitude[i], weight);
}
MORVEL_END_AVX2

// The values of 1 against the merged zero run, from the band's start; the
// bits and the error of what is kept.
RdBand drop_ones(const BandScan &scan, double lambda, int table, bool end_of_band, int16_t *v) {
    RdBand out;
    out.energy = scan.energy;
    const size_t n = scan.nonzero();
    end_of_band = end_of_band && table_mode(table) == 1;
    const int32_t *looked_up = value_bits_table(table) + kTabulatedValues;
    const float weight = static_cast<float>(lambda);
    const RunCoster &runs = run_coster(table);
    int32_t left = n > 0 ? scan.position[0] : scan.count;  // zeros since the last value kept
    double distortion = out.energy;
    int64_t bits = 0;
    // The decisions are as likely one way as the other: they select rather
    // than branch.
    for (size_t i = 0; i < n; ++i) {
        const int32_t value = v[i];
        const int32_t value_cost = bits_in(table, looked_up, value);
        if (value_cost == kNoCoding) return out;
        const bool last = i + 1 == n;
        const int32_t right = (last ? scan.count : scan.position[i + 1]) - scan.position[i] - 1;
        const float u = scan.magnitude[i];
        const int32_t run_cost = runs.cost(left);
        const int32_t kept = run_cost + value_cost + run_bits(runs, right, last, end_of_band);
        const int32_t merged = run_bits(runs, left + 1 + right, last, end_of_band);
        // A zero adds 2 u - 1 to the error of a 1.
        const bool drop = (std::abs(value) == 1) & (2.0f * u - 1.0f + weight * static_cast<float>(merged - kept) < 0.0f);
        // (In double: the two squares of a large magnitude nearly cancel.)
        const double e = static_cast<double>(u) - std::abs(value);
        v[i] = static_cast<int16_t>(drop ? 0 : value);
        distortion += drop ? 0.0 : e * e - static_cast<double>(u) * u;
        bits += drop ? 0 : run_cost + value_cost;
        left = drop ? left + 1 + right : right;
    }
    out.codable = true;
    out.distortion = distortion;
    out.bits = bits + run_bits(runs, left, true, end_of_band);
    return out;
}

}  // namespace

RdBand rd_quantise_band(const BandScan &scan, double lambda, int table, bool end_of_band, std::vector<int16_t> &v) {
    return rd_quantise_band_with(scan, lambda, table, end_of_band, v, best_simd_level());
}

RdBand rd_quantise_band_with(const BandScan &scan, double lambda, int table, bool end_of_band, std::vector<int16_t> &v,
                             SimdLevel level) {
    v.resize(scan.nonzero());
    if (level == SimdLevel::kAvx2)
        step_values_avx2(scan, table, static_cast<float>(lambda), v.data());
    else
        step_values_plain(scan, table, static_cast<float>(lambda), v.data());
    return drop_ones(scan, lambda, table, end_of_band, v.data());
}

RdBand rd_quantise_band_again(const BandScan &scan, double lambda, int table, bool end_of_band,
                              std::vector<int16_t> &v) {
    // The values kept, as a scan of their own: their runs are now the ones
    // the band will have.
    thread_local BandScan kept;
    kept.count = scan.count;
    kept.energy = scan.energy;
    kept.kept = 0;
    kept.position.resize(scan.nonzero());
    kept.value.resize(scan.nonzero());
    kept.magnitude.resize(scan.nonzero());
    for (size_t i = 0; i < scan.nonzero(); ++i) {
        if (v[i] == 0) continue;
        kept.position[kept.kept] = scan.position[i];
        kept.value[kept.kept] = v[i];
        kept.magnitude[kept.kept] = scan.magnitude[i];
        ++kept.kept;
    }
    const RdBand out = drop_ones(kept, lambda, table, end_of_band, kept.value.data());
    for (size_t i = 0, k = 0; i < scan.nonzero(); ++i)
        if (v[i] != 0) v[i] = kept.value[k++];
    return out;
}

RdBand rd_quantise_band_ref(const BandScan &scan, double lambda, int table, bool end_of_band, std::vector<int16_t> &v) {
    v.resize(scan.nonzero());
    step_values_plain(scan, table, static_cast<float>(lambda), v.data());
    return drop_ones(scan, lambda, table, end_of_band, v.data());
}

}  // namespace morvel::encode
