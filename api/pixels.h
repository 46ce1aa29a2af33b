// The decoder's pixels as the front ends hand them on: a row of a bitmap as
// the decoder writes it (16 bits 5-5-5 with blue in the low bits, 24 bits
// blue, green, red, 32 bits blue, green, red, 0), and a BMP file's rows of the
// same layouts, as red, green, blue bytes.
#pragma once

#include <cstdint>

namespace morvel::api {

// The width pixels of a row at depth 16, 24 or 32 into 3 * width bytes of
// red, green, blue. A 5-bit colour is widened to 8 bits by repeating its top
// bits below it (31 becomes 255, 16 becomes 132), as picture viewers widen
// them; bit 15 is not read.
void bitmap_row_to_rgb(const uint8_t *row, uint32_t width, uint32_t depth, uint8_t *rgb);

}  // namespace morvel::api
