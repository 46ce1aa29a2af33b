// The three constant rate tables of the rate model: row i belongs to band i,
// point j is the band's rate per coefficient at a bin width of 10^(2 - j / 10)
// times the band's amplitude. The build embeds them from tables/*.csv.
#pragma once

#include "morvel.h"

namespace morvel {

inline constexpr int BAND_COUNT = MORVEL_BAND_COUNT;
inline constexpr int CURVE_POINTS = 41;
inline constexpr int RATE_TABLE_COUNT = 3;

extern const float kRateTables[RATE_TABLE_COUNT][BAND_COUNT][CURVE_POINTS];

}  // namespace morvel
