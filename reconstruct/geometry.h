// Picture geometry: which sizes the decoder accepts, how many of the finest
// levels a size leaves out, and whether it is a full frame (coded as one field
// of half its rows).
#pragma once

#include <cstdint>

namespace morvel {

// The largest picture the decoder accepts.
inline constexpr int kMaxWidth = 800;
inline constexpr int kMaxHeight = 600;

inline constexpr uint32_t kMinPictureSide = 6;

struct FrameSize {
    uint32_t width;
    uint32_t height;
};

// The sizes whose coded field holds half the picture's rows.
inline constexpr FrameSize FullFrameSizes[] = {
    {720, 486}, {640, 486}, {720, 576}, {768, 576}, {640, 480},
};

// What a picture size means for the decoding.
struct PictureGeometry {
    int32_t omitted_levels;  // finest levels not decoded, 0 to 5
    bool full_frame;         // coded as one field of half the picture's rows
};

// 0 and fills the geometry when 6 <= width <= 800 and 6 <= height <= 600;
// otherwise -1 and the geometry is left as it was.
int32_t select_geometry(uint32_t width, uint32_t height, PictureGeometry &geometry);

}  // namespace morvel
