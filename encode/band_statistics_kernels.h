// The band statistics' kernel: the sum of squares, for each instruction set
// and as the plain reference (platform/kernels.h says how the stages' kernels
// are laid out).
#pragma once

#include <cstddef>

#include "encode/band_statistics.h"
#include "platform/kernels.h"

namespace morvel::encode {

// Coefficient k goes to partial sum k mod kSquareSums.
inline constexpr size_t kSquareSums = 8;

struct BandStatisticsKernels {
    double (*sum_of_squares)(const float *coefficients, size_t count);
};

// The kernels of one instruction set, which the processor must run.
BandStatisticsKernels band_statistics_kernels_for(SimdLevel level);

// The kernels of this processor, chosen once.
inline const BandStatisticsKernels &band_statistics_kernels() {
    return processor_kernels<BandStatisticsKernels, band_statistics_kernels_for>();
}

// The squares of coefficients from..count - 1 added to their partial sums,
// and the partial sums added up in pairs: the plain sum from `from` on, with
// which the kernels finish.
double finish_sum_of_squares(const float *coefficients, size_t from, size_t count, double *sums);
BandStatisticsKernels band_statistics_kernels_ref();

}  // namespace morvel::encode
