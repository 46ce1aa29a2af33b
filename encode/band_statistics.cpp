// Band statistics in the rate control's unit, the sums of squares through
// the processor's kernels (band_statistics_kernels.inc, built here for SSE2
// and AVX2).
#include "encode/band_statistics.h"

#include <algorithm>
#include <cmath>

#include "encode/band_statistics_kernels.h"
#include "platform/vector_ops.h"
#include "ratecontrol/rate_model.h"

namespace morvel::encode {

namespace {

#define MORVEL_KERNELS_FILE "encode/band_statistics_kernels.inc"
#include "platform/kernels_per_set.inc"

}  // namespace

BandStatisticsKernels band_statistics_kernels_for(SimdLevel level) {
    return level == SimdLevel::kAvx2 ? avx2::kKernels : sse2::kKernels;
}

double sum_of_squares(const float *coefficients, size_t count) {
    return band_statistics_kernels().sum_of_squares(coefficients, count);
}

uint16_t band_statistic(const std::vector<float> &coefficients, int band) {
    return band_statistic_of(sum_of_squares(coefficients.data(), coefficients.size()), band);
}

}  // namespace morvel::encode
