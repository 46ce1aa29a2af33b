#include "cli/picture_type.h"

#include <charconv>
#include <cstdint>
#include <string_view>

#include "cli/tool_error.h"

namespace morvel::cli {
namespace {

// A side of WIDTHxHEIGHT: decimal digits only; a number too large for any
// picture is kept as UINT32_MAX, so that the size check refuses it.
bool side_in(std::string_view text, uint32_t &side) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) return false;
    uint64_t value = 0;
    const auto [at, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    side = error == std::errc() && value <= UINT32_MAX ? static_cast<uint32_t>(value) : UINT32_MAX;
    return side > 0;
}

}  // namespace

PictureSize parse_size(const std::string &text) {
    PictureSize size{};
    const std::size_t x = text.find_first_of("xX");
    if (x == std::string::npos || !side_in(std::string_view(text).substr(0, x), size.width) ||
        !side_in(std::string_view(text).substr(x + 1), size.height))
        throw ToolError("not a picture size: \"" + text + "\" (expected WIDTHxHEIGHT, e.g. 720x576)", kExitUsage);
    return size;
}

std::string size_text(uint32_t width, uint32_t height) {
    return std::to_string(width) + "x" + std::to_string(height);
}

PictureSize size_of(int width, int height) {
    return {static_cast<uint32_t>(width < 0 ? 0 : width), static_cast<uint32_t>(height < 0 ? 0 : height)};
}

}  // namespace morvel::cli
