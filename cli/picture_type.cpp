#include "cli/picture_type.h"

#include <cstdio>

#include "cli/tool_error.h"

namespace morvel::cli {
namespace {

struct TypeSize {
    uint8_t type;
    PictureSize size;
};

constexpr TypeSize kTypeSizes[] = {
    {0, {720, 576}}, {1, {360, 288}}, {2, {180, 144}}, {3, {90, 72}},  {4, {45, 36}},
    {10, {720, 486}}, {11, {360, 243}}, {12, {180, 122}}, {13, {90, 61}}, {14, {45, 31}},
};

}  // namespace

PictureSize picture_size_of_type(uint32_t type) {
    const auto low = static_cast<uint8_t>(type);
    for (const TypeSize &t : kTypeSizes)
        if (t.type == low) return t.size;
    return {720, 486};
}

int picture_type_of_size(int width, int height) {
    for (const TypeSize &t : kTypeSizes)
        if (t.size.width == width && t.size.height == height) return t.type;
    return -1;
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

std::string size_text(int width, int height) { return std::to_string(width) + "x" + std::to_string(height); }

}  // namespace morvel::cli
