// The coefficient planes: Y, U and V as 32-bit floats in one buffer, and the
// shape of a picture's planes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "reconstruct/geometry.h"

namespace morvel {

// Room for three planes of the largest picture: 1,440,000 floats, 5,760,000 bytes.
inline constexpr int kPlaneBufferFloats = 3 * kMaxWidth * kMaxHeight;
inline constexpr int kPlaneBufferBytes = kPlaneBufferFloats * 4;

// The planes of one picture: Y has rows of `width` floats, U and V rows of
// (width + 1) / 2 floats, each plane plane_rows rows and plane_size floats
// apart.
struct PlaneGeometry {
    int32_t width;       // of the picture and of the Y plane
    int32_t plane_rows;  // the picture's rows, or half of them (rounded up) for a full frame
    int32_t plane_size;  // width * plane_rows
};

// The planes of a picture of this size: a full frame's hold one field, half
// its rows (rounded up).
constexpr PlaneGeometry plane_geometry(int32_t width, int32_t height, bool full_frame) {
    const int32_t rows = full_frame ? (height + 1) / 2 : height;
    return {width, rows, width * rows};
}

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
