/*
 * Works out the bytes a plane takes and refuses planes too small for a picture; check_planes
 * relies on plane_bytes, whose 0 means an unusable stride.
 */
#include "api/planes.h"

#include <initializer_list>

namespace morvel::api {

size_t plane_bytes(size_t stride, uint32_t height, size_t row_bytes) {
    // Dividing keeps the test itself from overflowing, and the 1 added at height 1 avoids a
    // division by zero. Height must not be 0.
    if (stride < row_bytes || stride > (SIZE_MAX - row_bytes) / (height - 1 + (height == 1))) return 0;
    return stride * (height - 1) + row_bytes;
}

morvel_status check_planes(const morvel_planes &p, uint32_t width, uint32_t height) {
    if (p.bits < 8 || p.bits > 16) return MORVEL_ERROR_BAD_ARGUMENT;
    if (p.y == nullptr || p.u == nullptr || p.v == nullptr) return MORVEL_ERROR_NULL_POINTER;
    const size_t sample = p.bits == 8 ? 1 : 2;
    if (sample == 2) {
        for (const void *plane : {p.y, p.u, p.v})
            if (reinterpret_cast<uintptr_t>(plane) % 2 != 0) return MORVEL_ERROR_BAD_ARGUMENT;
        if (p.y_stride % 2 != 0 || p.u_stride % 2 != 0 || p.v_stride % 2 != 0) return MORVEL_ERROR_BAD_STRIDE;
    }
    // Chroma rounds up: width 7 at 10 bits takes 4 samples, 8 bytes.
    const size_t y_row = width * sample, c_row = (width + 1) / 2 * sample;
    const size_t y_need = plane_bytes(p.y_stride, height, y_row);
    const size_t u_need = plane_bytes(p.u_stride, height, c_row);
    const size_t v_need = plane_bytes(p.v_stride, height, c_row);
    if (y_need == 0 || u_need == 0 || v_need == 0) return MORVEL_ERROR_BAD_STRIDE;
    if (p.y_size < y_need || p.u_size < u_need || p.v_size < v_need) return MORVEL_ERROR_BUFFER_TOO_SMALL;
    return MORVEL_OK;
}

}  // namespace morvel::api
