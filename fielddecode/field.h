// The parts of a field that the decoding loop (field_loop.h) strings
// together: the size of the band scratch, and the steps that take one
// decoded band into its plane. The order of the bands is the format's
// (format/field.h).
#pragma once

#include <cstdint>

#include "format/field.h"
#include "format/layout.h"
#include "platform/cpu_features.h"
#include "reconstruct/planes.h"

namespace morvel {

// Entries of the band scratch arrays: more than the largest band holds.
inline constexpr int kBandScratchEntries = 300000;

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
