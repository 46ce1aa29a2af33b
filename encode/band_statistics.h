// The band statistics that the rate control reads from a coded picture.
#pragma once

#include <cstdint>
#include <vector>

namespace morvel::encode {

// The sum of a band's squared coefficients divided by the band's statistic
// scale (stat_norm of the rate model: 2^18 at level 0, a quarter of that per
// further level, 2^10 for levels 4 and 5), truncated to an integer and
// saturated to 16 bits, as a hardware encoder's shift and clamp give it.
uint16_t band_statistic(const std::vector<float> &coefficients, int band);

}  // namespace morvel::encode
