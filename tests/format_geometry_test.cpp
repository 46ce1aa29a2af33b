// Which sizes the decoder accepts, how many levels each leaves out, and which
// are full frames.
#include <gtest/gtest.h>

#include "format/geometry.h"

namespace {

using morvel::PictureGeometry;
using morvel::select_geometry;

struct GeometryCase {
    uint32_t width, height;
    int32_t omitted_levels;
    bool full_frame;
};

TEST(SelectGeometry, LevelsAndFullFrameOfAcceptedSizes) {
    // Sizes at a bound stand beside those one past it: 48x36 leaves out 4 levels, 49x37 only 3.
    // When the sides differ, the one that asks for more omitted levels decides, so 700x20 gives 4
    // because of its 20 rows. A side of 6 asks for none: 6x100 gives 2 and 6x6 gives 0, while 6x7
    // gives 5.
    const GeometryCase cases[] = {
        {6, 6, 0, false},     {800, 600, 0, false}, {7, 7, 5, false},     {24, 18, 5, false},   {25, 19, 4, false},
        {384, 288, 1, false}, {385, 289, 0, false}, {700, 20, 4, false},  {30, 500, 4, false},  {6, 100, 2, false},
        {100, 6, 2, false},   {48, 36, 4, false},   {49, 37, 3, false},   {96, 72, 3, false},   {97, 73, 2, false},
        {192, 144, 2, false}, {193, 145, 1, false}, {720, 578, 0, false}, {720, 576, 0, true},  {720, 486, 0, true},
        {640, 486, 0, true},  {768, 576, 0, true},  {640, 480, 0, true},  {486, 600, 0, false}, {360, 288, 1, false},
        {360, 243, 1, false}, {180, 144, 2, false}, {180, 122, 2, false}, {90, 72, 3, false},   {90, 61, 3, false},
        {45, 36, 4, false},   {45, 31, 4, false},   {23, 16, 5, false},   {6, 7, 5, false},
    };
    for (const GeometryCase &c : cases) {
        // Both members start with values that the case does not expect, so a call that reports
        // success without writing them fails.
        PictureGeometry g{99, !c.full_frame};
        ASSERT_EQ(select_geometry(c.width, c.height, g), 0) << c.width << "x" << c.height;
        EXPECT_EQ(g.omitted_levels, c.omitted_levels) << c.width << "x" << c.height;
        EXPECT_EQ(g.full_frame, c.full_frame) << c.width << "x" << c.height;
    }
}

TEST(SelectGeometry, RefusedSizesLeaveTheGeometryAsItWas) {
    // Accepted are widths 6 to 800 and heights 6 to 600; the first four sizes miss one bound by
    // one. The huge values would turn negative if converted to signed.
    const uint32_t refused[][2] = {{5, 100}, {801, 100},         {100, 5},           {100, 601},
                                   {0, 0},   {0xFFFFFFFFu, 100}, {100, 0x80000000u}, {6, 5}};
    PictureGeometry g{};
    ASSERT_EQ(select_geometry(720, 576, g), 0);
    // The second size replaces the first, so 4 levels and no full frame is the state every refusal
    // must keep.
    ASSERT_EQ(select_geometry(45, 36, g), 0);
    for (const auto &size : refused) {
        EXPECT_EQ(select_geometry(size[0], size[1], g), -1) << size[0] << "x" << size[1];
        EXPECT_EQ(g.omitted_levels, 4);
        EXPECT_FALSE(g.full_frame);
    }
    // The same again with the flag true, which a refusal that cleared the geometry would lose.
    ASSERT_EQ(select_geometry(720, 576, g), 0);
    EXPECT_EQ(select_geometry(801, 576, g), -1);
    EXPECT_TRUE(g.full_frame);
    EXPECT_EQ(g.omitted_levels, 0);
}

}  // namespace
