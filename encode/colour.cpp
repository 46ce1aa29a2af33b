// RGB to Y, U, V: the decoder's conversion (e = (Y + 112) * 1.164, blue =
// e + 2.018 U, green = e - 0.391 U - 0.813 V, red = e + 1.596 V) solved for Y,
// U and V, with the decoder's own float constants.
#include "encode/colour.h"

#include "reconstruct/bitmap.h"

namespace morvel::encode {

namespace {

// Green = e - 0.391 (blue - e) / 2.018 - 0.813 (red - e) / 1.596, solved for e.
constexpr double kBlueShare = double{kUToGreen} / kUToBlue;
constexpr double kRedShare = double{kVToGreen} / kVToRed;

struct Yuv {
    double y, u, v;
};

Yuv pixel_to_yuv(const uint8_t *rgb) {
    const double r = rgb[0], g = rgb[1], b = rgb[2];
    const double e = (g + kBlueShare * b + kRedShare * r) / (1.0 + kBlueShare + kRedShare);
    return {e / kLumaGain - kLumaOffset, (b - e) / kUToBlue, (r - e) / kVToRed};
}

}  // namespace

void rgb_to_field(const RgbView &picture, int32_t first_row, int32_t row_step, FieldPlanes &planes) {
    const int32_t w = planes.width;
    const int32_t cw = planes.chroma_width();
    for (int32_t row = 0; row < planes.rows; ++row) {
        const uint8_t *src = picture.pixels + static_cast<size_t>(first_row + row * row_step) * picture.row_bytes;
        float *y = planes.y.data() + static_cast<size_t>(row) * w;
        float *u = planes.u.data() + static_cast<size_t>(row) * cw;
        float *v = planes.v.data() + static_cast<size_t>(row) * cw;
        for (int32_t k = 0; 2 * k < w; ++k) {
            const Yuv a = pixel_to_yuv(src + 6 * k);
            y[2 * k] = static_cast<float>(a.y);
            if (2 * k + 1 < w) {
                const Yuv b = pixel_to_yuv(src + 6 * k + 3);
                y[2 * k + 1] = static_cast<float>(b.y);
                u[k] = static_cast<float>((a.u + b.u) * 0.5);
                v[k] = static_cast<float>((a.v + b.v) * 0.5);
            } else {
                u[k] = static_cast<float>(a.u);
                v[k] = static_cast<float>(a.v);
            }
        }
    }
}

}  // namespace morvel::encode
