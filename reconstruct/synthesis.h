// Inverse CDF 9/7 wavelet transform over the three coefficient planes.
#pragma once

#include "decode/decoder_state.h"

namespace morvel {

// Synthesises the decoded levels of the three planes in place (the pass
// schedule from the coarsest level to the finest decoded one).
void inverse_transform(DecoderState &state, const CoefficientPlanes &planes);

}  // namespace morvel
