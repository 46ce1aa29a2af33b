// The checks of the buffers the C interface is given, shared by the decoder
// and the encoder handles: rows of pixels or samples, and Y, U, V planes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "libmorvel.h"

namespace morvel::api {

// The bytes of `height` rows of `row_bytes` at `stride`: stride * (height - 1)
// and the last row's; 0 when the stride is shorter than a row, or the rows
// could not all lie in memory.
size_t plane_bytes(size_t stride, uint32_t height, size_t row_bytes);

// Whether planes hold a width x height picture as morvel_planes describes:
// the status that refuses them otherwise.
morvel_status check_planes(const morvel_planes &planes, uint32_t width, uint32_t height);

}  // namespace morvel::api
