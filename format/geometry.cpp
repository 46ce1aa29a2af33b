// Picture geometry and level selection.
#include "format/geometry.h"

namespace morvel {
namespace {

// Levels a side of this length leaves out, given the largest lengths of the
// sides that leave out 5, 4, 3, 2 and 1 levels. A side of exactly 6 leaves
// out none, like the largest sizes.
int32_t levels_for_side(uint32_t length, const uint32_t (&limits)[5]) {
    if (length == kMinPictureSide) return 0;
    for (int32_t i = 0; i < 5; ++i)
        if (length <= limits[i]) return 5 - i;
    return 0;
}

constexpr uint32_t kWidthLimits[5] = {24, 48, 96, 192, 384};
constexpr uint32_t kHeightLimits[5] = {18, 36, 72, 144, 288};

}  // namespace

int32_t select_geometry(uint32_t width, uint32_t height, PictureGeometry &geometry) {
    if (width < kMinPictureSide || width > static_cast<uint32_t>(kMaxWidth)) return -1;
    if (height < kMinPictureSide || height > static_cast<uint32_t>(kMaxHeight)) return -1;
    const int32_t from_width = levels_for_side(width, kWidthLimits);
    const int32_t from_height = levels_for_side(height, kHeightLimits);
    geometry.omitted_levels = from_width > from_height ? from_width : from_height;
    bool full = false;
    for (const FrameSize &f : FullFrameSizes) full = full || (f.width == width && f.height == height);
    geometry.full_frame = full;
    return 0;
}

}  // namespace morvel
