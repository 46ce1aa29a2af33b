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

// The sum of a band's squared coefficients divided by the band's statistic
// scale (stat_norm of the rate model: 2^18 at level 0, a quarter of that per
// further level, 2^10 for levels 4 and 5), truncated to an integer and
// saturated to 16 bits, as a hardware encoder's shift and clamp give it.
uint16_t band_statistic(const std::vector<float> &coefficients, int band);

}  // namespace morvel::encode
