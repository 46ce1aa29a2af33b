// Cutting a picture to the size it is encoded at, when asked (scaling is the
// encoder's fit_picture).
#pragma once

#include "cli/image.h"

namespace morvel::cli {

// The centre width x height of the picture, which must be at least as large.
RgbImage crop_picture(const RgbImage &image, int width, int height);

}  // namespace morvel::cli
