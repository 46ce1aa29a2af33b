// Structural similarity of two pictures: SSIM (Wang, Bovik, Sheikh and
// Simoncelli, 2004) and its multi-scale form MS-SSIM (Wang, Simoncelli and
// Bovik, 2003), with their usual constants.
#pragma once

#include "pictures/picture_file.h"

namespace morvel::tools {

// Mean SSIM of b against a (same size) over every position where an 11 x 11
// Gaussian window (sigma 1.5) lies inside the picture, K1 = 0.01, K2 = 0.03,
// L = 255; computed on R, G and B apart and averaged over the three.
double ssim(const encode::RgbPicture &a, const encode::RgbPicture &b);

// The same on the luma, 0.299 R + 0.587 G + 0.114 B (not rounded).
double luma_ssim(const encode::RgbPicture &a, const encode::RgbPicture &b);

// MS-SSIM of the luma over five scales, each the last one's 2 x 2 means:
// the contrast and structure terms of every scale and the luminance term of
// the coarsest, each raised to its weight (0.0448, 0.2856, 0.3001, 0.2363,
// 0.1333); fewer scales where the picture is too small for the window.
double luma_ms_ssim(const encode::RgbPicture &a, const encode::RgbPicture &b);

}  // namespace morvel::tools
