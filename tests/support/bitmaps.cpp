/*
 * Builds the bitmaps that tests expect and reads pixels back from them. Rows are numbered from the
 * top but stored bottom-up, so row r starts at (height - 1 - r) times the row size throughout.
 * Pixels are stored blue first; depth 16 packs five bits a colour, and any other depth is handled
 * as whole bytes.
 */
#include "tests/support/bitmaps.h"

#include <cstdlib>
#include <cstring>

namespace morvel::test {

void place_rows(const uint8_t *bitmap, uint32_t width, uint32_t height, uint32_t depth, size_t stride, bool top_down,
                uint8_t *out) {
    const size_t row_size = bitmap_row_size(width, depth);
    for (uint32_t r = 0; r < height; ++r) {  // counted from the top
        const uint8_t *src = bitmap + (height - 1 - r) * row_size;
        // With height 4, picture row 0 comes from stored row 3 and goes to row 0 when top_down,
        // else to row 3. The stride must cover a row's pixels or rows would overwrite each other.
        std::memcpy(out + (top_down ? r : height - 1 - r) * stride, src, static_cast<size_t>(width) * (depth / 8));
    }
}

std::vector<uint8_t> expected_bitmap(uint32_t width, uint32_t height, uint32_t depth, uint8_t fill,
                                     const std::function<PixelBgr(uint32_t row)> &pixel) {
    std::vector<uint8_t> bits(bitmap_bytes(width, height, depth), fill);
    const uint32_t row_size = bitmap_row_size(width, depth);
    for (uint32_t r = 0; r < height; ++r) {
        const PixelBgr p = pixel(r);
        uint8_t *row = bits.data() + static_cast<size_t>(height - 1 - r) * row_size;
        for (uint32_t x = 0; x < width; ++x) {
            uint8_t *q = row + x * (depth / 8);
            if (depth == 16) {
                // Blue 255, green 128 and red 8 become 31, 16 and 1, which pack to 0x061F.
                const uint32_t word = (p.b >> 3) | (p.g >> 3) << 5 | (p.r >> 3) << 10;
                q[0] = static_cast<uint8_t>(word);
                // The three fields end at bit 14, so bit 15 is taken from the fill.
                q[1] = static_cast<uint8_t>((word >> 8) | (fill & 0x80));
            } else {
                q[0] = p.b;
                q[1] = p.g;
                q[2] = p.r;
                // The fourth byte is expected as 0, not as the fill.
                if (depth == 32) q[3] = 0;
            }
        }
    }
    return bits;
}

PixelBgr pixel_at(const uint8_t *bits, uint32_t width, uint32_t height, uint32_t depth, uint32_t x, uint32_t r) {
    const uint8_t *q = bits + static_cast<size_t>(height - 1 - r) * bitmap_row_size(width, depth) + x * (depth / 8);
    if (depth == 16) {
        // 0x061F reads back as blue 248, green 128 and red 8: the low three bits are lost, so 255
        // does not return as 255. Bit 15 is masked away.
        const uint32_t word = q[0] | q[1] << 8;
        return {static_cast<uint8_t>((word & 0x1F) << 3), static_cast<uint8_t>((word >> 5 & 0x1F) << 3),
                static_cast<uint8_t>((word >> 10 & 0x1F) << 3)};
    }
    return {q[0], q[1], q[2]};
}

int channel_distance(PixelBgr a, PixelBgr b) {
    const int db = std::abs(a.b - b.b), dg = std::abs(a.g - b.g), dr = std::abs(a.r - b.r);
    return db > dg ? (db > dr ? db : dr) : (dg > dr ? dg : dr);
}

}  // namespace morvel::test
