// Bringing a picture to the size it is encoded at, only when asked: scaled to
// the size, or its centre cut out.
#pragma once

#include "cli/image.h"

namespace morvel::cli {

// Scales to exactly width x height (the aspect ratio follows the new size),
// averaging over each output pixel's footprint when it shrinks.
RgbImage resize_picture(const RgbImage &image, int width, int height);

// The centre width x height of the picture, which must be at least as large.
RgbImage crop_picture(const RgbImage &image, int width, int height);

}  // namespace morvel::cli
