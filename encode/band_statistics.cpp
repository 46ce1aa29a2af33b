// Band statistics in the rate control's unit.
#include "encode/band_statistics.h"

#include <algorithm>
#include <cmath>

#include "ratecontrol/rate_model.h"

namespace morvel::encode {

uint16_t band_statistic(const std::vector<float> &coefficients, int band) {
    double sum = 0.0;
    for (float c : coefficients) sum += double{c} * c;
    const double s = std::floor(sum / stat_norm[band]);
    return static_cast<uint16_t>(std::min(s, 65535.0));
}

}  // namespace morvel::encode
