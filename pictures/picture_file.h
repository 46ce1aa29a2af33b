// Pictures in memory and in binary PPM files (P6, 8 bits per channel), the
// one image format our programs read and write without other libraries; a
// photograph fitted to a picture size, and PSNR. For our programs, not part
// of the codec library; the encoder takes the pictures' view (RgbView).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "encode/colour.h"

namespace morvel::encode {

// 8-bit RGB pixels, top row first.
struct RgbPicture {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> rgb;

    RgbView view() const { return {rgb.data(), width, height, static_cast<size_t>(width) * 3}; }
};

// Reads a binary PPM with a maximum value of 255 (comments allowed in the
// header). False, with a reason, for anything else.
bool read_ppm(const std::string &path, RgbPicture &out, std::string &error);
bool write_ppm(const std::string &path, const RgbPicture &picture);

// Scales by area averaging so that the picture covers width x height (the
// same scale both ways), then crops the centre: the way a photograph of any
// size becomes a picture of a size the decoder accepts.
RgbPicture fit_picture(const RgbPicture &in, int32_t width, int32_t height);

// The parts of fit_picture, for pictures of other samples. The scale: source
// samples per output sample, the same both ways, the least that covers
// width x height.
double fit_scale(int32_t in_width, int32_t in_height, int32_t width, int32_t height);
// The source samples that each of `count` output samples covers, `scale`
// source samples each from `start` on (of `source`), with their weights.
struct FitSpan {
    int32_t first = 0;
    std::vector<double> weights;
};
std::vector<FitSpan> fit_spans(int32_t source, double scale, double start, int32_t count);

// Peak signal-to-noise ratio of b against a (same size) over the three
// channels, in dB; 99 for identical pictures.
double psnr(const RgbPicture &a, const RgbPicture &b);

}  // namespace morvel::encode
