// A video picture as the encoder's Y, U and V planes, in floats on its scale
// (Y + 128 is BT.601's 8-bit studio luma, U + 128 and V + 128 its chroma),
// and the ways it is brought to the size it is encoded at.
#pragma once

#include <vector>

#include "encode/encoder.h"

namespace morvel::cli {

struct YuvPicture {
    int width = 0;
    int height = 0;
    // U and V at every pixel (4:4:4), or one for each pair of pixels (4:2:2,
    // (width + 1) / 2 a row).
    bool full_chroma = false;
    // Two fields interleaved: scaled field by field, cut at an even row.
    bool interlaced = false;
    std::vector<float> y, u, v;  // rows of width and chroma_width() samples, top row first

    int chroma_width() const { return full_chroma ? width : (width + 1) / 2; }
    // The planes as the encoder takes them; 4:2:2 only.
    encode::YuvView view() const;
};

YuvPicture blank_yuv_picture(int width, int height, bool full_chroma, bool interlaced);
// The same in a picture of its own, whose planes keep their memory (a
// video's pictures take the same memory again): the samples are left as they
// were, but for a new size.
void reshape_yuv_picture(YuvPicture &picture, int width, int height, bool full_chroma, bool interlaced);

// 4:4:4 made 4:2:2 as the encoder's colour stage makes it from RGB (each
// pair's chroma the mean of its two, each pixel's luma making up for it);
// 4:2:2 is left as it is.
void to_422(YuvPicture &picture);

// The centre width x height of a picture at least as large, cut at an even
// column where a pair shares its chroma, and at an even row where the picture
// is interlaced, so that each chroma sample keeps its pair and each row its
// field.
YuvPicture crop_yuv_picture(const YuvPicture &picture, int width, int height);

// Scaled by area averaging to cover width x height, the centre cut out, as
// fit_picture does for RGB; an interlaced picture fitted to a full frame is
// scaled field by field, so that its fields stay apart.
YuvPicture fit_yuv_picture(const YuvPicture &picture, int width, int height, bool field_by_field);

}  // namespace morvel::cli
