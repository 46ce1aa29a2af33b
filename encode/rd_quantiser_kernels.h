// The rate-distortion decisions' kernel: the step of the values of magnitude
// 2 or more, for each instruction set and as the plain reference
// (platform/kernels.h says how the stages' kernels are laid out).
#pragma once

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "encode/code_lengths.h"
#include "encode/rd_quantiser.h"
#include "platform/kernels.h"

namespace morvel::encode {

// Each of the scan's values, one step toward zero where the bits it saves
// outweigh the error it adds, into values[0..scan.nonzero() - 1]; weight is
// lambda, the error one bit may buy.
struct RdQuantiserKernels {
    void (*step_values)(const BandScan &scan, int table, float weight, int16_t *values);
};

// The kernels of one instruction set, which the processor must run.
RdQuantiserKernels rd_quantiser_kernels_for(SimdLevel level);

// The kernels of this processor, chosen once.
inline const RdQuantiserKernels &rd_quantiser_kernels() {
    return processor_kernels<RdQuantiserKernels, rd_quantiser_kernels_for>();
}

// The plain step, value by value.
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

// rd_quantise_band with the kernels given.
RdBand rd_quantise_band(const RdQuantiserKernels &kernels, const BandScan &scan, double lambda, int table,
                        bool end_of_band, std::vector<int16_t> &values);

}  // namespace morvel::encode
