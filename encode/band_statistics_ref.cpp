// The plain sum of squares, coefficient by coefficient into its partial sum.
#include "encode/band_statistics_kernels.h"

namespace morvel::encode {

double finish_sum_of_squares(const float *c, size_t from, size_t count, double *sums) {
    for (size_t k = from; k < count; ++k) sums[k % kSquareSums] += double{c[k]} * c[k];
    return ((sums[0] + sums[1]) + (sums[2] + sums[3])) + ((sums[4] + sums[5]) + (sums[6] + sums[7]));
}

namespace {

double sum_of_squares_ref(const float *coefficients, size_t count) {
    double sums[kSquareSums] = {};
    return finish_sum_of_squares(coefficients, 0, count, sums);
}

}  // namespace

BandStatisticsKernels band_statistics_kernels_ref() {
    return {sum_of_squares_ref};
}

}  // namespace morvel::encode
