// Subband layout: where each of the 42 bands lies in its coefficient plane,
// and the sizes of the nested low regions that the synthesis rebuilds.
#pragma once

#include <cstdint>

#include "decode/decoder_state.h"

namespace morvel {

// x, y, width and height of a band that is not placed (a level left out).
inline constexpr uint16_t kUnplacedBand = 32767;

// Level of band n: 0 for bands 0-2, 1 to 4 for the nine bands of each
// further split, 5 for the low bands 39-41.
constexpr int16_t band_level(int band) {
    return static_cast<int16_t>(band < 3 ? 0 : band >= 39 ? 5 : (band - 3) / 9 + 1);
}

// Fills state.layout from width, plane_rows, plane_size and omitted_levels.
void build_subband_layout(DecoderState &state);

}  // namespace morvel
