// Picture sizes on the command line: sizes written WIDTHxHEIGHT, and sizes in
// the tool's words. The sizes themselves, the picture types' and the rules of
// which the format carries and which are full frames, are the format's
// (format/geometry.h).
#pragma once

#include <string>

#include "format/geometry.h"

namespace morvel::cli {

// "WxH" as a size; a ToolError when it is not one. A side too large for any
// picture becomes UINT32_MAX.
PictureSize parse_size(const std::string &text);

std::string size_text(uint32_t width, uint32_t height);

// The size of a picture whose sides are ints, as pictures and videos keep
// them (a side below 0 as 0).
PictureSize size_of(int width, int height);
template <typename Picture>
PictureSize size_of(const Picture &picture) {
    return size_of(picture.width, picture.height);
}

}  // namespace morvel::cli
