// The decoder's picture types: the low byte of a type names a picture size.
#pragma once

#include <cstdint>
#include <string>

namespace morvel::cli {

struct PictureSize {
    int width = 0;
    int height = 0;
};

// The size the decoder gives a picture type (types 5 to 9 and 15 to 255 are
// 720 x 486, like type 10).
PictureSize picture_size_of_type(uint32_t type);

// The picture type whose size is width x height, or -1 when none is.
int picture_type_of_size(int width, int height);

// "WxH" as a size; a ToolError when it is not one.
PictureSize parse_size(const std::string &text);

std::string size_text(int width, int height);

}  // namespace morvel::cli
