// Picture sizes on the command line: the decoder's picture types, and sizes
// written WIDTHxHEIGHT.
#pragma once

#include <cstdint>
#include <string>

namespace morvel::cli {

struct PictureSize {
    int width = 0;
    int height = 0;
};

// The size the decoder gives a picture type (its low byte).
PictureSize picture_size_of_type(uint32_t type);

// Whether the decoder codes this size as a full frame of two fields.
bool is_full_frame(const PictureSize &size);

// "WxH" as a size; a ToolError when it is not one.
PictureSize parse_size(const std::string &text);

std::string size_text(int width, int height);

}  // namespace morvel::cli
