// Bitmaps as the decoder writes them, built and read back by tests: bottom-up
// rows padded to whole words, padding and bit 15 of 16-bit pixels as the
// buffer held them.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "reconstruct/bitmap.h"

namespace morvel::test {

// Bytes of a bitmap of h rows.
inline size_t bitmap_bytes(uint32_t width, uint32_t height, uint32_t depth) {
    return static_cast<size_t>(bitmap_row_size(width, depth)) * height;
}

// The bitmap a buffer filled with `fill` holds after every pixel of picture
// row r (counted from the top) was written as pixel(r).
std::vector<uint8_t> expected_bitmap(uint32_t width, uint32_t height, uint32_t depth, uint8_t fill,
                                     const std::function<PixelBgr(uint32_t row)> &pixel);

// The colour of pixel x of picture row r; at 16 bits the 5-bit fields
// shifted back to the top of their bytes.
PixelBgr pixel_at(const uint8_t *bits, uint32_t width, uint32_t height, uint32_t depth, uint32_t x, uint32_t r);

// The pixels of a bitmap as the DLL writes it (bottom-up rows of whole words)
// copied into a buffer of another layout: rows `stride` bytes apart, the top
// row first when top_down. Bytes beyond each row's pixels are not written.
void place_rows(const uint8_t *bitmap, uint32_t width, uint32_t height, uint32_t depth, size_t stride, bool top_down,
                uint8_t *out);

// The largest difference of any colour channel between two pixels.
int channel_distance(PixelBgr a, PixelBgr b);

}  // namespace morvel::test
