/*
 * Turns a row of a decoder bitmap into red, green, blue bytes: 16-bit pixels are put together low
 * byte first and their colours widened, while the other depths share one loop that reverses the
 * colour order.
 */
#include "api/pixels.h"

namespace morvel::api {
namespace {

uint8_t widen_5_bits(uint32_t v) {
    return static_cast<uint8_t>((v << 3) | (v >> 2));
}

}  // namespace

void bitmap_row_to_rgb(const uint8_t *row, uint32_t width, uint32_t depth, uint8_t *rgb) {
    if (depth == 16) {
        for (uint32_t x = 0; x < width; ++x, rgb += 3) {
            const uint32_t p = row[2 * x] | static_cast<uint32_t>(row[2 * x + 1]) << 8;
            rgb[0] = widen_5_bits((p >> 10) & 31);
            rgb[1] = widen_5_bits((p >> 5) & 31);
            rgb[2] = widen_5_bits(p & 31);
        }
        return;
    }
    // At 32 bits the fourth byte is stepped over.
    const uint32_t step = depth / 8;
    for (uint32_t x = 0; x < width; ++x, rgb += 3, row += step) {
        rgb[0] = row[2];
        rgb[1] = row[1];
        rgb[2] = row[0];
    }
}

}  // namespace morvel::api
