// Where the 42 bands lie in the planes, for the full frame and for the
// reduced sizes that leave out levels.
#include <gtest/gtest.h>

#include <vector>

#include "format/geometry.h"
#include "format/layout.h"
#include "reconstruct/planes.h"

namespace {

using morvel::kUnplacedBand;
using morvel::SubbandDescriptor;

// A size laid out as a decode request lays it out.
struct LaidOut {
    // Filled in this order, since each step takes the result of the one before: the full-frame
    // flag shapes the planes, and the planes with the omitted levels shape the layout.
    morvel::PictureGeometry geometry{};
    morvel::PlaneGeometry planes{};
    morvel::SubbandLayout layout{};
};

// Writes into an existing object, so that a test can lay out a second size over the first;
// layout_for starts from an empty one.
void lay_out(LaidOut &l, uint32_t width, uint32_t height) {
    EXPECT_EQ(morvel::select_geometry(width, height, l.geometry), 0);
    l.planes = morvel::plane_geometry(static_cast<int32_t>(width), static_cast<int32_t>(height), l.geometry.full_frame);
    morvel::build_subband_layout(l.planes, l.geometry.omitted_levels, l.layout);
}

LaidOut layout_for(uint32_t width, uint32_t height) {
    LaidOut l;
    lay_out(l, width, height);
    return l;
}

// Top left corner and size in samples, within the band's own component plane. When an odd width is
// split, the low part gets the extra column: 45 becomes 23 + 22, so the high band starts at x 23
// and is 22 wide.
struct Placement {
    int x, y, width, height;
};

// Bands 0 to 41 of a 720-column field of 288 rows.
const Placement kField720x288[42] = {
    {360, 0, 360, 288},   {180, 0, 180, 288}, {180, 0, 180, 288},  // level 0
    {180, 144, 180, 144}, {90, 144, 90, 144}, {90, 144, 90, 144},  // 1 diagonal
    {180, 0, 180, 144},   {90, 0, 90, 144},   {90, 0, 90, 144},    // 1 horizontal
    {0, 144, 180, 144},   {0, 144, 90, 144},  {0, 144, 90, 144},   // 1 vertical
    {90, 72, 90, 72},     {45, 72, 45, 72},   {45, 72, 45, 72},    // 2 diagonal
    {90, 0, 90, 72},      {45, 0, 45, 72},    {45, 0, 45, 72},     // 2 horizontal
    {0, 72, 90, 72},      {0, 72, 45, 72},    {0, 72, 45, 72},     // 2 vertical
    {45, 36, 45, 36},     {23, 36, 22, 36},   {23, 36, 22, 36},    // 3 diagonal
    {45, 0, 45, 36},      {23, 0, 22, 36},    {23, 0, 22, 36},     // 3 horizontal
    {0, 36, 45, 36},      {0, 36, 23, 36},    {0, 36, 23, 36},     // 3 vertical
    {23, 18, 22, 18},     {12, 18, 11, 18},   {12, 18, 11, 18},    // 4 diagonal
    {23, 0, 22, 18},      {12, 0, 11, 18},    {12, 0, 11, 18},     // 4 horizontal
    {0, 18, 23, 18},      {0, 18, 12, 18},    {0, 18, 12, 18},     // 4 vertical
    {0, 0, 23, 18},       {0, 0, 12, 18},     {0, 0, 12, 18},      // 5 low band
};

// Levels 0 and 5 have one band per component, levels 1 to 4 have three: 3 + 4 * 9 + 3 = 42.
const int kLevelOfBand[42] = {0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2,
                              3, 3, 3, 3, 3, 3, 3, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4, 4, 5, 5, 5};

void expect_placement(const SubbandDescriptor &band, const Placement &p, int n) {
    EXPECT_EQ(band.x, p.x) << "band " << n;
    EXPECT_EQ(band.y, p.y) << "band " << n;
    EXPECT_EQ(band.width, p.width) << "band " << n;
    EXPECT_EQ(band.height, p.height) << "band " << n;
}

// A band of an omitted level carries the marker value in all four members, so code that walks the
// bands must skip it before using its position or size.
void expect_unplaced(const SubbandDescriptor &band, int n) {
    expect_placement(band, {kUnplacedBand, kUnplacedBand, kUnplacedBand, kUnplacedBand}, n);
}

TEST(SubbandLayout, FullFrame720x576MatchesTheTable) {
    const LaidOut l = layout_for(720, 576);
    const auto &layout = l.layout;
    // Samples in one plane. The chroma planes are spaced by the same amount although their rows
    // are half as long, so component 2 starts at 2 * 207360 = 414720.
    const int32_t P = 720 * 288;
    // Widths are halved and rounded up, 45 to 23 to 12. There are seven because chroma is one
    // halving ahead of luma: the last, 12, is the width of the chroma low bands. Five heights are
    // enough since level 0 splits the columns only.
    const std::vector<int32_t> widths(layout.level_widths, layout.level_widths + 7);
    const std::vector<int32_t> heights(layout.level_heights, layout.level_heights + 5);
    EXPECT_EQ(widths, (std::vector<int32_t>{720, 360, 180, 90, 45, 23, 12}));
    EXPECT_EQ(heights, (std::vector<int32_t>{288, 144, 72, 36, 18}));
    EXPECT_EQ(layout.band_count, 42);
    for (int n = 0; n < 42; ++n) {
        const SubbandDescriptor &band = layout.bands[n];
        expect_placement(band, kField720x288[n], n);
        EXPECT_EQ(band.component, n % 3) << n;
        EXPECT_EQ(band.level, kLevelOfBand[n]) << n;
        EXPECT_EQ(band.plane_offset, (n % 3) * P) << n;
        EXPECT_EQ(band.stride, n % 3 == 0 ? 720 : 360) << n;
    }
}

// For every decoded level, the bands of each component cover its region
// exactly once: luma w x rows, chroma (w + 1) / 2 x rows.
void expect_tiling(const LaidOut &l) {
    // The width and rows come from the plane geometry and not from the picture size, because a
    // full frame has only half its rows in a plane: 288 for 720x576.
    const int32_t w = l.planes.width, rows = l.planes.plane_rows;
    for (int c = 0; c < 3; ++c) {
        const int32_t cols = c == 0 ? w : (w + 1) / 2;
        std::vector<int> cover(static_cast<size_t>(cols * rows), 0);
        // Bands are interleaved by component, so a step of 3 from c stays within one component.
        for (int n = c; n < 42; n += 3) {
            const SubbandDescriptor &band = l.layout.bands[n];
            if (band.level < l.geometry.omitted_levels) continue;
            // Both bounds are asserted before the counting, which uses the position as an index. A
            // band reaching over the right edge would otherwise be counted in the next row.
            ASSERT_LE(band.x + band.width, cols) << "band " << n;
            ASSERT_LE(band.y + band.height, rows) << "band " << n;
            for (int j = 0; j < band.height; ++j)
                for (int i = 0; i < band.width; ++i) ++cover[static_cast<size_t>((band.y + j) * cols + band.x + i)];
        }
        // A count of 0 is a gap between bands, 2 or more an overlap.
        for (size_t k = 0; k < cover.size(); ++k)
            ASSERT_EQ(cover[k], 1) << w << "x" << rows << " component " << c << " sample " << k;
    }
}

TEST(SubbandLayout, ReducedSizeOneLevelOmittedKeepsTheFieldsBands) {
    const LaidOut l = layout_for(360, 288);
    EXPECT_EQ(l.layout.level_widths[1], 360);
    EXPECT_EQ(l.layout.level_heights[0], 288);
    for (int n = 0; n < 3; ++n) expect_unplaced(l.layout.bands[n], n);
    // Without level 0 the plane is the 360x288 region that level 1 splits in the full field, so
    // positions and sizes stay those of the table and only stride and plane offset change.
    for (int n = 3; n < 42; ++n) {
        expect_placement(l.layout.bands[n], kField720x288[n], n);
        EXPECT_EQ(l.layout.bands[n].stride, n % 3 == 0 ? 360 : 180);
        EXPECT_EQ(l.layout.bands[n].plane_offset, (n % 3) * 360 * 288);
    }
}

TEST(SubbandLayout, ReducedSizeFourLevelsOmitted) {
    const LaidOut l = layout_for(45, 36);
    const auto &L = l.layout;
    // Widths and heights are indexed by level, not by how many levels are decoded. Heights run one
    // index behind, as level 0 does not split the rows: the region of level 4 is level_widths[4]
    // by level_heights[3], here 45x36.
    EXPECT_EQ(L.level_widths[4], 45);
    EXPECT_EQ(L.level_widths[5], 23);
    EXPECT_EQ(L.level_widths[6], 12);
    EXPECT_EQ(L.level_heights[3], 36);
    EXPECT_EQ(L.level_heights[4], 18);
    expect_placement(L.bands[30], {23, 18, 22, 18}, 30);
    expect_placement(L.bands[31], {12, 18, 11, 18}, 31);
    expect_placement(L.bands[36], {0, 18, 23, 18}, 36);
    expect_placement(L.bands[39], {0, 0, 23, 18}, 39);
    // Levels 0 to 3 take up 3 + 3 * 9 = 30 bands, so the first placed band is 30.
    for (int n = 0; n < 30; ++n) expect_unplaced(L.bands[n], n);
}

TEST(SubbandLayout, FiveLevelsOmittedPlacesOnlyTheLowBands) {
    const LaidOut l = layout_for(23, 16);
    const auto &L = l.layout;
    // With no split left, the low bands fill their planes: 23 columns for luma and (23 + 1) / 2 =
    // 12 for chroma.
    expect_placement(L.bands[39], {0, 0, 23, 16}, 39);
    expect_placement(L.bands[40], {0, 0, 12, 16}, 40);
    expect_placement(L.bands[41], {0, 0, 12, 16}, 41);
    for (int n = 0; n < 39; ++n) expect_unplaced(L.bands[n], n);
    EXPECT_EQ(L.bands[41].plane_offset, 2 * 23 * 16);
    EXPECT_EQ(L.bands[41].stride, 12);
}

TEST(SubbandLayout, DecodedBandsTileEachPlaneExactly) {
    // Besides the common sizes there are odd ones and very uneven ones. At 6x6 and 6x600 no level
    // is left out, so 6 columns are halved down to 1, and a region one column wide leaves nothing
    // for its high band.
    const uint32_t sizes[][2] = {{720, 576}, {720, 486}, {768, 576}, {640, 480}, {360, 243}, {180, 122},
                                 {90, 61},   {45, 31},   {23, 16},   {6, 6},     {7, 7},     {6, 600},
                                 {800, 600}, {799, 599}, {385, 289}, {13, 600},  {800, 7},   {101, 37}};
    for (const auto &size : sizes) {
        expect_tiling(layout_for(size[0], size[1]));
    }
}

TEST(SubbandLayout, ASecondBuildForASmallerSizeLeavesNoStaleBands) {
    LaidOut l = layout_for(720, 576);
    lay_out(l, 90, 72);
    // The loop bound depends on this: with 3 levels omitted, bands 0 to 3 + 2 * 9 - 1 = 20 are
    // unplaced. The first build had placed all of them, so each must be overwritten.
    ASSERT_EQ(l.geometry.omitted_levels, 3);
    for (int n = 0; n < 21; ++n) expect_unplaced(l.layout.bands[n], n);
    expect_tiling(l);
}

}  // namespace

// The planes in the plane buffer, wherever the allocator put it: at the first
// 64-byte boundary where the buffer leaves room for the three planes, at its
// start where it does not, always inside it and a plane_size apart.
TEST(PlaneBuffer, PlanesStartAtACacheLineWhereThereIsRoom) {
    struct Case {
        int32_t width, height;
        bool full_frame;
        bool room;  // for the 64-byte boundary at every start
    };
    const Case cases[] = {
        {720, 576, true, true},   {720, 288, false, true},  {6, 6, false, true},
        {800, 600, true, true},   {800, 600, false, false},  // the largest: the whole buffer
        {800, 599, false, true},  // 800 floats short: room at every start
    };
    // Rounding up to the boundary takes less than 16 floats and the largest offset is 60 bytes, or
    // 15 floats, so a full-size buffer still fits behind every start tried.
    std::vector<float> storage(morvel::kPlaneBufferFloats + 16 + 64);
    // Adding 63 and clearing the low six bits rounds up to a multiple of 64: 0x1010 becomes
    // 0x1040, and an address already on a boundary stays.
    const uintptr_t aligned = (reinterpret_cast<uintptr_t>(storage.data()) + 63) & ~uintptr_t{63};
    for (const Case &c : cases) {
        const morvel::PlaneGeometry g = morvel::plane_geometry(c.width, c.height, c.full_frame);
        // Steps of one 4-byte float up to 60 cover all 16 positions a float buffer can have
        // against a 64-byte boundary.
        for (int32_t offset = 0; offset < 64; offset += 4) {
            float *buffer = reinterpret_cast<float *>(aligned + static_cast<uintptr_t>(offset));
            const morvel::CoefficientPlanes p = morvel::planes_in_buffer(buffer, g);
            const uintptr_t y = reinterpret_cast<uintptr_t>(p.y);
            SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " at +" << offset);
            if (c.room) {
                EXPECT_EQ(y % 64, 0u);
                // Less than 64 bytes means the first boundary was taken: at +4 the planes move by
                // 60 bytes. The subtraction is unsigned, so a start before the buffer would wrap
                // to a huge number and fail as well.
                EXPECT_LT(y - reinterpret_cast<uintptr_t>(buffer), 64u);
            } else {
                // Planes that take the whole buffer leave nothing for a shift, so the start is
                // kept even when it is not aligned.
                EXPECT_EQ(p.y, buffer);
            }
            EXPECT_GE(p.y, buffer);
            EXPECT_EQ(p.u, p.y + g.plane_size);
            EXPECT_EQ(p.v, p.y + 2 * g.plane_size);
            // The end of the last plane is checked after any shift, since moving the start moves
            // all three planes.
            EXPECT_LE(p.v + g.plane_size, buffer + morvel::kPlaneBufferFloats);
        }
    }
}
