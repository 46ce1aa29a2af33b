#include "cli/picture_type.h"

#include <cstdio>

#include "cli/tool_error.h"
#include "decode/convert.h"
#include "reconstruct/geometry.h"

namespace morvel::cli {

PictureSize picture_size_of_type(uint32_t type) {
    const morvel::PictureSize size = morvel::picture_size(type);
    return {static_cast<int>(size.width), static_cast<int>(size.height)};
}

bool is_full_frame(const PictureSize &size) {
    for (const FrameSize &f : FullFrameSizes)
        if (static_cast<int>(f.width) == size.width && static_cast<int>(f.height) == size.height) return true;
    return false;
}

PictureSize parse_size(const std::string &text) {
    PictureSize size;
    char x = 0;
    int consumed = 0;
    if (std::sscanf(text.c_str(), "%d%c%d%n", &size.width, &x, &size.height, &consumed) != 3 ||
        (x != 'x' && x != 'X') || consumed != static_cast<int>(text.size()) || size.width <= 0 || size.height <= 0)
        throw ToolError("not a picture size: \"" + text + "\" (expected WIDTHxHEIGHT, e.g. 720x576)", kExitUsage);
    return size;
}

std::string size_text(int width, int height) {
    return std::to_string(width) + "x" + std::to_string(height);
}

}  // namespace morvel::cli
