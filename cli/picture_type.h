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

// "WxH" as a size; a ToolError when it is not one. A side too large for any
// picture becomes INT_MAX.
PictureSize parse_size(const std::string &text);

// Whether the decoder (and so the encoder) takes a picture of this size:
// 6 to 800 by 6 to 600.
bool is_decodable(const PictureSize &size);

std::string size_text(int width, int height);

}  // namespace morvel::cli
