// The coefficient planes: Y, U and V as 32-bit floats in one buffer, in the
// shape of a picture's planes (format/geometry.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "format/geometry.h"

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

// The planes of a picture in the plane buffer. They start at the buffer's
// first 64-byte boundary where the buffer has room for that (all but the
// largest pictures), so that the vectors of aligned band columns and rows
// never straddle two cache lines, whatever alignment the allocator gave.
inline CoefficientPlanes planes_in_buffer(void *buffer, const PlaneGeometry &g) {
    const uintptr_t at = reinterpret_cast<uintptr_t>(buffer);
    const uintptr_t skip = (64 - at % 64) % 64;
    const size_t used = 3 * static_cast<size_t>(g.plane_size) * sizeof(float);
    float *y = static_cast<float *>(buffer);
    if (skip + used <= static_cast<size_t>(kPlaneBufferBytes)) y = reinterpret_cast<float *>(at + skip);
    return {y, y + g.plane_size, y + 2 * g.plane_size};
}

}  // namespace morvel
