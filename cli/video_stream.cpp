/*
 * Turns decoded bitmaps into the bytes of a video stream. A y4m stream has one text header, then
 * for each picture a marker line and the full Y, Cb and Cr planes; a raw stream is the BGR rows
 * alone.
 */
#include "cli/video_stream.h"

#include <cmath>
#include <numeric>

namespace morvel::cli {
namespace {

uint8_t to_byte(double v) {
    return static_cast<uint8_t>(std::lround(std::fmin(255.0, std::fmax(0.0, v))));
}

}  // namespace

Ratio sample_aspect_ratio(int width, int height, const Ratio &display) {
    // 64 bits hold the products without overflow. For 720 x 576 at 4:3 they are 2304 and 2160,
    // whose common divisor 144 gives 16:15.
    const uint64_t num = uint64_t{display.num} * static_cast<uint64_t>(height);
    const uint64_t den = uint64_t{display.den} * static_cast<uint64_t>(width);
    const uint64_t g = std::gcd(num, den);
    return {static_cast<uint32_t>(num / g), static_cast<uint32_t>(den / g)};
}

std::string stream_header(const StreamFormat &format) {
    if (format.kind == StreamKind::raw) return {};
    return "YUV4MPEG2 W" + std::to_string(format.width) + " H" + std::to_string(format.height) + " F" + format.rate +
           " I" + format.interlace + " A" + ratio_text(format.sample_aspect) + " C444 XCOLORRANGE=LIMITED\n";
}

std::vector<uint8_t> stream_frame(const StreamFormat &format, const Bitmap &bitmap) {
    std::vector<uint8_t> out;
    if (format.kind == StreamKind::raw) {
        append_bgr_rows(bitmap, out);
        return out;
    }
    static constexpr char kFrameHeader[] = "FRAME\n";
    const RgbImage rgb = to_rgb(bitmap);
    const std::size_t n = static_cast<std::size_t>(rgb.width) * static_cast<std::size_t>(rgb.height);
    // sizeof counts the closing zero, which is not sent: a 2 x 2 picture takes 6 + 3 * 4 = 18
    // bytes.
    out.resize(sizeof kFrameHeader - 1 + 3 * n);
    std::copy(kFrameHeader, kFrameHeader + sizeof kFrameHeader - 1, out.begin());
    uint8_t *y = out.data() + sizeof kFrameHeader - 1;
    uint8_t *cb = y + n;
    uint8_t *cr = cb + n;
    for (std::size_t i = 0; i < n; ++i) {
        const double r = rgb.rgb[3 * i], g = rgb.rgb[3 * i + 1], b = rgb.rgb[3 * i + 2];
        // The weights add up to 219, so black gives 16 and white 235. Those of cb and cr each add
        // up to 0, so any grey gives 128.
        y[i] = to_byte(16.0 + (65.481 * r + 128.553 * g + 24.966 * b) / 255.0);
        cb[i] = to_byte(128.0 + (-37.797 * r - 74.203 * g + 112.0 * b) / 255.0);
        cr[i] = to_byte(128.0 + (112.0 * r - 93.786 * g - 18.214 * b) / 255.0);
    }
    return out;
}

}  // namespace morvel::cli
