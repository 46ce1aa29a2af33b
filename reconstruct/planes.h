// The coefficient planes: Y, U and V as 32-bit floats in one buffer.
#pragma once

#include "reconstruct/geometry.h"

namespace morvel {

// Room for three planes of the largest picture: 1,440,000 floats, 5,760,000 bytes.
inline constexpr int kPlaneBufferFloats = 3 * kMaxWidth * kMaxHeight;
inline constexpr int kPlaneBufferBytes = kPlaneBufferFloats * 4;

// U = Y + plane_size floats, V = Y + 2 * plane_size, inside the plane buffer.
struct CoefficientPlanes {
    float *y;
    float *u;
    float *v;
};

}  // namespace morvel
