/*
 * Cuts the centre out of a packed three-byte RGB picture, row by row, after refusing a picture
 * that is smaller than the cut on either side.
 */
#include "cli/picture_fit.h"

#include <algorithm>
#include <string>

#include "cli/picture_type.h"
#include "cli/tool_error.h"

namespace morvel::cli {
RgbImage crop_picture(const RgbImage &image, int width, int height) {
    if (image.width < width || image.height < height)
        throw ToolError("cannot cut " + size_text(width, height) + " out of a " + size_text(image.width, image.height) +
                        " picture; use --fit");
    RgbImage out;
    out.width = width;
    out.height = height;
    out.rgb.resize(static_cast<std::size_t>(width) * height * 3);
    // An odd surplus rounds down, so the right or bottom edge loses the extra line: cutting 101
    // columns to 98 starts at column 1 and drops two on the right.
    const int left = (image.width - width) / 2;
    const int top = (image.height - height) / 2;
    for (int y = 0; y < height; ++y)
        std::copy_n(image.rgb.data() + (static_cast<std::size_t>(top + y) * image.width + left) * 3,
                    static_cast<std::size_t>(width) * 3, out.rgb.data() + static_cast<std::size_t>(y) * width * 3);
    return out;
}

}  // namespace morvel::cli
