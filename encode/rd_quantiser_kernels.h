// The rate-distortion decisions' kernels: the step of the values of magnitude
// 2 or more, and the marks of the values of 1 that drop, for each instruction
// set and as the plain references (platform/kernels.h says how the stages'
// kernels are laid out).
#pragma once

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "encode/code_lengths.h"
#include "encode/rd_quantiser.h"
#include "platform/kernels.h"

namespace morvel::encode {

struct RdQuantiserKernels {
    // Each of the scan's values, one step toward zero where the bits it saves
    // outweigh the error it adds, into values[0..scan.nonzero() - 1]; weight
    // is lambda, the error one bit may buy. True when a value lies beyond
    // kTabulatedValues.
    bool (*step_values)(const BandScan &scan, int table, float weight, int16_t *values);
    // Bit i % 64 of marks[i / 64] (words enough for scan.nonzero() bits) set
    // for each value i of magnitude 1 among `values` (one for each of the
    // scan's entries, all nonzero) that becomes 0 where the value before it
    // is kept: where the zero run it merges with its neighbours pays for its
    // error (drops_one). end_of_band: the band may end with the end-of-band
    // symbol (mode 1 only).
    void (*mark_drops)(const BandScan &scan, const int16_t *values, int table, float weight, bool end_of_band,
                       uint64_t *marks);
};

// The kernels of one instruction set, which the processor must run.
RdQuantiserKernels rd_quantiser_kernels_for(SimdLevel level);

// The kernels of this processor, chosen once.
inline const RdQuantiserKernels &rd_quantiser_kernels() {
    return processor_kernels<RdQuantiserKernels, rd_quantiser_kernels_for>();
}

// The plain step and marks, value by value.
RdQuantiserKernels rd_quantiser_kernels_ref();

// The value's bits in the table (kNoCoding for 0); looked_up is
// value_bits_table(table) + kTabulatedValues.
inline int32_t bits_in(int table, const int32_t *looked_up, int32_t value) {
    return value >= -kTabulatedValues && value <= kTabulatedValues ? looked_up[value]
                                                                   : escape_value_bits(table, std::abs(value));
}

// The step of one value of magnitude u: one toward zero where the bits it
// saves outweigh the error it adds (the error e of q becomes e + 1: 2 e + 1
// more). The plain step, which the kernels take where their vectors do not.
inline int16_t stepped_value(int table, const int32_t *looked_up, int32_t q, float u, float weight) {
    const int32_t toward_zero = q < 0 ? q + 1 : q - 1;
    // (0 costs kNoCoding: a value of 1 never steps.)
    const int32_t b0 = bits_in(table, looked_up, q), b1 = bits_in(table, looked_up, toward_zero);
    const float e0 = u - static_cast<float>(std::abs(q));
    return static_cast<int16_t>(2.0f * e0 + 1.0f < weight * static_cast<float>(b0 - b1) ? toward_zero : q);
}

// Bits of the run of r zeros in front of a value, or ending the band.
inline int32_t run_bits(const RunCoster &runs, int32_t r, bool last, bool end_of_band) {
    if (r == 0) return 0;
    return last ? runs.trailing_cost(r, end_of_band) : runs.cost(r);
}

// Whether a value of 1 of magnitude u (in bin widths, before rounding), whose
// bits are value_cost, becomes 0: `left` zeros since the value kept before it,
// `right` up to the next value (or, for the last, to the band's end). A zero
// adds 2 u - 1 to the error of a 1; it saves the bits of the value and of the
// two runs less those of the merged one.
inline bool drops_one(const RunCoster &runs, int32_t value_cost, int32_t left, int32_t right, bool last,
                      bool end_of_band, float u, float weight) {
    const int32_t kept = runs.cost(left) + value_cost + run_bits(runs, right, last, end_of_band);
    const int32_t merged = run_bits(runs, left + 1 + right, last, end_of_band);
    return 2.0f * u - 1.0f + weight * static_cast<float>(merged - kept) < 0.0f;
}

// The mark of value i: what mark_drops sets, one value at a time, which the
// kernels take where their vectors do not.
inline bool marked_drop(const BandScan &scan, const int16_t *values, size_t i, const RunCoster &runs,
                        const int32_t *looked_up, float weight, bool end_of_band) {
    if (values[i] != 1 && values[i] != -1) return false;
    const bool last = i + 1 == scan.nonzero();
    const int32_t left = scan.position[i] - (i == 0 ? 0 : scan.position[i - 1] + 1);
    const int32_t right = (last ? scan.count : scan.position[i + 1]) - scan.position[i] - 1;
    return drops_one(runs, looked_up[values[i]], left, right, last, end_of_band, scan.magnitude[i], weight);
}

// rd_quantise_band and rd_quantise_values with the kernels given.
RdBand rd_quantise_band(const RdQuantiserKernels &kernels, const BandScan &scan, double lambda, int table,
                        bool end_of_band, RdScratch &scratch, std::vector<int16_t> &values);
bool rd_quantise_values(const RdQuantiserKernels &kernels, const BandScan &scan, double lambda, int table,
                        bool end_of_band, RdScratch &scratch, KeptValues &kept);

}  // namespace morvel::encode
