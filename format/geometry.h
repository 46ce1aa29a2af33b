// Picture geometry: which sizes the format carries, the sizes of the picture
// types, how many of the finest levels a size leaves out, whether it is a full
// frame (coded as one field of half its rows), and the shape of a picture's
// planes.
#pragma once

#include <cstdint>

namespace morvel {

// The largest picture the format carries.
inline constexpr int kMaxWidth = 800;
inline constexpr int kMaxHeight = 600;

inline constexpr uint32_t kMinPictureSide = 6;

struct PictureSize {
    uint32_t width;
    uint32_t height;
    bool operator==(const PictureSize &) const = default;
};

// Whether the format carries a picture of this size: 6 to 800 by 6 to 600.
constexpr bool is_picture_size(PictureSize size) {
    return size.width >= kMinPictureSide && size.width <= static_cast<uint32_t>(kMaxWidth) &&
           size.height >= kMinPictureSide && size.height <= static_cast<uint32_t>(kMaxHeight);
}

// The sizes whose coded field holds half the picture's rows, the two that
// picture types name first.
inline constexpr PictureSize FullFrameSizes[] = {
    {720, 576}, {720, 486}, {640, 480}, {768, 576}, {640, 486},
};

constexpr bool is_full_frame(PictureSize size) {
    for (const PictureSize &frame : FullFrameSizes)
        if (frame == size) return true;
    return false;
}

// The picture size of a picture type: its low byte selects it (0 is 720 x
// 576, 10 and every type without a size of its own 720 x 486).
PictureSize picture_size(uint32_t type);

// What a picture size means for the decoding.
struct PictureGeometry {
    int32_t omitted_levels;  // finest levels not decoded, 0 to 5
    bool full_frame;         // coded as one field of half the picture's rows
};

// 0 and fills the geometry when 6 <= width <= 800 and 6 <= height <= 600;
// otherwise -1 and the geometry is left as it was.
int32_t select_geometry(uint32_t width, uint32_t height, PictureGeometry &geometry);

// The planes of one field of a picture: Y has rows of `width` samples, U and
// V rows of (width + 1) / 2 samples, each plane plane_rows rows and
// plane_size samples apart.
struct PlaneGeometry {
    int32_t width;       // of the picture and of the Y plane
    int32_t plane_rows;  // the picture's rows, or half of them (rounded up) for a full frame
    int32_t plane_size;  // width * plane_rows
};

// The planes of a picture of this size: a full frame's hold one field, half
// its rows (rounded up).
constexpr PlaneGeometry plane_geometry(int32_t width, int32_t height, bool full_frame) {
    const int32_t rows = full_frame ? (height + 1) / 2 : height;
    return {width, rows, width * rows};
}

}  // namespace morvel
