// Structural similarity (SSIM) of two pictures: the standard definition
// (Wang, Bovik, Sheikh and Simoncelli, 2004) with its usual constants.
#pragma once

#include "encode/picture_file.h"

namespace morvel::tools {

// Mean SSIM of b against a (same size) over every position where an 11 x 11
// Gaussian window (sigma 1.5) lies inside the picture, K1 = 0.01, K2 = 0.03,
// L = 255; computed on R, G and B apart and averaged over the three.
double ssim(const encode::RgbPicture &a, const encode::RgbPicture &b);

}  // namespace morvel::tools
