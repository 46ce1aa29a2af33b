// Subband layout: where each of the 42 bands lies in its coefficient plane,
// and the sizes of the nested low regions that the synthesis rebuilds.
#pragma once

#include <cstdint>

#include "format/geometry.h"

namespace morvel {

inline constexpr int kBandCount = 42;

struct SubbandDescriptor {
    uint16_t x;
    uint16_t y;
    uint16_t width;
    uint16_t height;
    uint16_t component;
    int32_t plane_offset;  // floats from the Y plane start to the band's plane
    int32_t stride;        // floats from one plane row to the next
    int16_t level;         // 0 to 5
};

struct SubbandLayout {
    int32_t level_widths[7];   // W0..W6; entries below W[omitted_levels] unused
    int32_t level_heights[5];  // H0..H4
    int32_t band_count;
    SubbandDescriptor bands[kBandCount];
};

// x, y, width and height of a band that is not placed (a level left out).
inline constexpr uint16_t kUnplacedBand = 32767;

// Level of band n: 0 for bands 0-2, 1 to 4 for the nine bands of each
// further split, 5 for the low bands 39-41.
constexpr int16_t band_level(int band) {
    return static_cast<int16_t>(band < 3 ? 0 : band >= 39 ? 5 : (band - 3) / 9 + 1);
}

// The layout of planes of this geometry with the finest omitted_levels left
// out.
void build_subband_layout(const PlaneGeometry &planes, int32_t omitted_levels, SubbandLayout &layout);

}  // namespace morvel
