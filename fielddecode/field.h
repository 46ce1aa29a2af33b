// The parts of a field that the decoding loop (field_loop.h) strings
// together: the order of its bands, the size of the band scratch, and the
// steps that take one decoded band into its plane.
#pragma once

#include <cstdint>

#include "platform/cpu_features.h"
#include "reconstruct/layout.h"
#include "reconstruct/planes.h"

namespace morvel {

// Entries of the band scratch arrays: more than the largest band holds.
inline constexpr int kBandScratchEntries = 300000;

// The order in which the bands stand in a field: two Y bands, all 28 U and V
// bands, then the other 12 Y bands.
inline constexpr int32_t DECODE_ORDER[kBandCount] = {
    6,  9, 20, 22, 19, 23, 17, 25, 16, 26, 14, 28, 13, 29, 11, 31, 10, 32, 8,  34, 7,
    35, 5, 37, 4,  38, 2,  40, 1,  41, 0,  39, 12, 36, 15, 33, 18, 30, 21, 27, 24, 3,
};

// The steps of one band: band_values[k] = coefficients[k] * bin_width for the
// band's width x height entries (all +0 for a bin width of 0); the values
// copied row by row into the band's region of its plane; or the region set
// to zero.
void scale_band(const SubbandDescriptor &band, float bin_width, const int16_t *coefficients, float *band_values);
void place_band(const SubbandDescriptor &band, const CoefficientPlanes &planes, const float *band_values);
// scale_band and place_band in one pass, straight into the plane: the same
// values, without the round trip through the band value array.
void scale_and_place_band(const SubbandDescriptor &band, float bin_width, const int16_t *coefficients,
                          const CoefficientPlanes &planes);
// The same in the vectors of one instruction set (which the processor must
// run); scale_and_place_band takes the widest.
void scale_and_place_band_with(const SubbandDescriptor &band, float bin_width, const int16_t *coefficients,
                               const CoefficientPlanes &planes, SimdLevel level);
void zero_band(const SubbandDescriptor &band, const CoefficientPlanes &planes);
// The same in the vectors of one instruction set (which the processor must
// run); scale_and_place_band_with zeroes a band of bin width 0 so.
void zero_band_with(const SubbandDescriptor &band, const CoefficientPlanes &planes, SimdLevel level);

}  // namespace morvel
