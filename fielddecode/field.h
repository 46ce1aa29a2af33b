// The parts of a field that the decoding loop (field_loop.h) strings
// together: the size of the band scratch, and the steps that take one
// decoded band into its plane. The order of the bands is the format's
// (format/field.h).
#pragma once

#include <cstdint>

#include "format/field.h"
#include "format/layout.h"
#include "reconstruct/planes.h"

namespace morvel {

// Entries of the band scratch arrays: more than the largest band holds.
inline constexpr int kBandScratchEntries = 300000;

// The steps of one band, straight into its plane: each entry the
// coefficient times the bin width, in single precision (all +0 for a bin
// width of 0), row by row into the band's region of its plane; or the region
// set to zero. With the processor's kernels (fielddecode/field_kernels.h).
void scale_and_place_band(const SubbandDescriptor &band, float bin_width, const int16_t *coefficients,
                          const CoefficientPlanes &planes);
void zero_band(const SubbandDescriptor &band, const CoefficientPlanes &planes);

}  // namespace morvel
