#include "cli/picture_type.h"

#include <charconv>
#include <climits>
#include <cstdint>
#include <string_view>

#include "cli/tool_error.h"
#include "decode/convert.h"
#include "format/geometry.h"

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

namespace {

// A side of WIDTHxHEIGHT: decimal digits only; a number too large for any
// picture is kept as INT_MAX, so that the size check refuses it.
bool side_in(std::string_view text, int &side) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) return false;
    uint64_t value = 0;
    const auto [at, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    side = error == std::errc() && value <= INT_MAX ? static_cast<int>(value) : INT_MAX;
    return side > 0;
}

}  // namespace

PictureSize parse_size(const std::string &text) {
    PictureSize size;
    const std::size_t x = text.find_first_of("xX");
    if (x == std::string::npos || !side_in(std::string_view(text).substr(0, x), size.width) ||
        !side_in(std::string_view(text).substr(x + 1), size.height))
        throw ToolError("not a picture size: \"" + text + "\" (expected WIDTHxHEIGHT, e.g. 720x576)", kExitUsage);
    return size;
}

bool is_decodable(const PictureSize &size) {
    constexpr int kMinSide = static_cast<int>(kMinPictureSide);
    return size.width >= kMinSide && size.width <= kMaxWidth && size.height >= kMinSide && size.height <= kMaxHeight;
}

std::string size_text(int width, int height) {
    return std::to_string(width) + "x" + std::to_string(height);
}

}  // namespace morvel::cli
