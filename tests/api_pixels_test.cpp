// The decoder's pixels as the tool and the Python module hand them on: red,
// green, blue bytes from 16, 24 and 32-bit rows.
#include <gtest/gtest.h>

#include <vector>

#include "api/pixels.h"

namespace {

TEST(ApiPixels, RowsOfEveryDepthBecomeRedGreenBlue) {
    struct Case {
        uint32_t depth;
        std::vector<uint8_t> row;
        std::vector<uint8_t> rgb;
    } cases[] = {
        // 5-5-5, blue in the low bits: 31 widens to 255, 16 to 132, 1 to 8;
        // bit 15 is not colour.
        {16, {0xFF, 0x7F, 0x00, 0x80, 0x00, 0x7C, 0x10, 0x02, 0x21, 0x04},
         {255, 255, 255, 0, 0, 0, 255, 0, 0, 0, 132, 132, 8, 8, 8}},
        {24, {1, 2, 3, 4, 5, 6}, {3, 2, 1, 6, 5, 4}},
        {32, {1, 2, 3, 99, 4, 5, 6, 99}, {3, 2, 1, 6, 5, 4}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.depth);
        const auto width = static_cast<uint32_t>(c.rgb.size() / 3);
        std::vector<uint8_t> rgb(c.rgb.size() + 1, 0xEE);
        morvel::api::bitmap_row_to_rgb(c.row.data(), width, c.depth, rgb.data());
        EXPECT_EQ(std::vector<uint8_t>(rgb.begin(), rgb.end() - 1), c.rgb);
        EXPECT_EQ(rgb.back(), 0xEE) << "written past the row";
    }
}

}  // namespace
