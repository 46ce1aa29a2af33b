// Picture types, geometry and level selection.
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

PictureSize picture_size(uint32_t type) {
    switch (type & 0xFFu) {
        case 0:
            return {720, 576};
        case 1:
            return {360, 288};
        case 2:
            return {180, 144};
        case 3:
            return {90, 72};
        case 4:
            return {45, 36};
        case 11:
            return {360, 243};
        case 12:
            return {180, 122};
        case 13:
            return {90, 61};
        case 14:
            return {45, 31};
        default:
            return {720, 486};  // type 10 and every unnamed type
    }
}

int32_t select_geometry(uint32_t width, uint32_t height, PictureGeometry &geometry) {
    if (!is_picture_size({width, height})) return -1;
    const int32_t from_width = levels_for_side(width, kWidthLimits);
    const int32_t from_height = levels_for_side(height, kHeightLimits);
    geometry.omitted_levels = from_width > from_height ? from_width : from_height;
    geometry.full_frame = is_full_frame({width, height});
    return 0;
}

}  // namespace morvel
