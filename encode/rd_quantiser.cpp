// Rate-distortion-optimised quantisation: the values' steps through the
// processor's kernels (rd_quantiser_kernels.inc, built here for SSE2 and
// AVX2), then the chain of the values of 1.
#include "encode/rd_quantiser.h"

#include <cstdlib>

#include "encode/band_coder.h"
#include "encode/code_lengths.h"
#include "encode/rd_quantiser_kernels.h"
#include "platform/vector_ops.h"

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

namespace sse2 {
using namespace simd::sse2_ops;
#include "encode/rd_quantiser_kernels.inc"
}  // namespace sse2

MORVEL_BEGIN_AVX2
namespace avx2 {
using namespace simd::avx2_ops;
#include "encode/rd_quantiser_kernels.inc"
}  // namespace avx2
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

RdQuantiserKernels rd_quantiser_kernels_for(SimdLevel level) {
    return level == SimdLevel::kAvx2 ? avx2::kKernels : sse2::kKernels;
}

RdBand rd_quantise_band(const RdQuantiserKernels &kernels, const BandScan &scan, double lambda, int table,
                        bool end_of_band, std::vector<int16_t> &v) {
    v.resize(scan.nonzero());
    kernels.step_values(scan, table, static_cast<float>(lambda), v.data());
    return drop_ones(scan, lambda, table, end_of_band, v.data());
}

RdBand rd_quantise_band(const BandScan &scan, double lambda, int table, bool end_of_band, std::vector<int16_t> &v) {
    return rd_quantise_band(rd_quantiser_kernels(), scan, lambda, table, end_of_band, v);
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

}  // namespace morvel::encode
