// The band statistics that the rate control reads from a coded picture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace morvel::encode {

// The sum of the squared coefficients in double precision, in eight partial
// sums (coefficient k in sum k mod 8) that are then added in pairs, with the
// processor's kernels (encode/band_statistics_kernels.h).
double sum_of_squares(const float *coefficients, size_t count);

// The statistic of a band's coefficients that the rate control reads
// (band_statistic_of in ratecontrol/rate_model.h: the sum of their squares in
// the band's statistic unit, truncated and saturated).
uint16_t band_statistic(const std::vector<float> &coefficients, int band);

}  // namespace morvel::encode
