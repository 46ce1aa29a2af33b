// The forward CDF 9/7 transform that the decoder's synthesis inverts: lets
// tests and benchmarks turn a picture into the planes a field carries.
#pragma once

#include <cstdint>

#include "decode/decoder_state.h"

namespace morvel::test {

// Splits a line of n samples (sample i at line[i * step]) into its low half
// (the first (n + 1) / 2 places) and its high half, with the same mirrored
// margins as the synthesis.
void analyse_line(float *line, int32_t n, int32_t step);

// The passes of inverse_transform in reverse, over the planes of a prepared
// state (width, omitted_levels and the layout's level sizes).
void analyse_planes(const DecoderState &state, const CoefficientPlanes &planes);

}  // namespace morvel::test
