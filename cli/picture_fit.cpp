#include "cli/picture_fit.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "cli/picture_type.h"
#include "cli/tool_error.h"

namespace morvel::cli {
namespace {

// The weights of one output sample over the input samples: a triangle filter
// widened by the scale factor when shrinking, so every input sample counts.
struct Taps {
    int first = 0;
    std::vector<float> weights;
};

std::vector<Taps> resampling_taps(int from, int to) {
    const double scale = static_cast<double>(from) / to;
    const double support = std::max(1.0, scale);
    std::vector<Taps> taps(static_cast<std::size_t>(to));
    for (int i = 0; i < to; ++i) {
        const double centre = (i + 0.5) * scale - 0.5;
        const int lo = std::max(0, static_cast<int>(std::floor(centre - support)));
        const int hi = std::min(from - 1, static_cast<int>(std::ceil(centre + support)));
        Taps &t = taps[static_cast<std::size_t>(i)];
        t.first = lo;
        double sum = 0;
        for (int k = lo; k <= hi; ++k) {
            const double w = std::max(0.0, 1.0 - std::abs(k - centre) / support);
            t.weights.push_back(static_cast<float>(w));
            sum += w;
        }
        if (sum <= 0) {
            t.first = std::clamp(static_cast<int>(std::lround(centre)), 0, from - 1);
            t.weights.assign(1, 1.0f);
            sum = 1;
        }
        for (float &w : t.weights) w = static_cast<float>(w / sum);
    }
    return taps;
}

}  // namespace

RgbImage resize_picture(const RgbImage &image, int width, int height) {
    if (image.width == width && image.height == height) return image;
    const std::vector<Taps> columns = resampling_taps(image.width, width);
    const std::vector<Taps> rows = resampling_taps(image.height, height);
    // Columns first, into floats, then rows.
    std::vector<float> across(static_cast<std::size_t>(image.height) * width * 3);
    for (int y = 0; y < image.height; ++y) {
        const uint8_t *src = image.pixels.data() + static_cast<std::size_t>(y) * image.width * 3;
        float *dst = across.data() + static_cast<std::size_t>(y) * width * 3;
        for (int x = 0; x < width; ++x) {
            const Taps &t = columns[static_cast<std::size_t>(x)];
            float sum[3] = {0, 0, 0};
            for (std::size_t k = 0; k < t.weights.size(); ++k)
                for (int c = 0; c < 3; ++c) sum[c] += t.weights[k] * src[(t.first + k) * 3 + c];
            for (int c = 0; c < 3; ++c) dst[x * 3 + c] = sum[c];
        }
    }
    RgbImage out;
    out.width = width;
    out.height = height;
    out.pixels.resize(static_cast<std::size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        const Taps &t = rows[static_cast<std::size_t>(y)];
        for (int x = 0; x < width * 3; ++x) {
            float sum = 0;
            for (std::size_t k = 0; k < t.weights.size(); ++k)
                sum += t.weights[k] * across[(t.first + k) * width * 3 + x];
            out.pixels[static_cast<std::size_t>(y) * width * 3 + x] =
                static_cast<uint8_t>(std::clamp(std::lround(sum), 0L, 255L));
        }
    }
    return out;
}

RgbImage crop_picture(const RgbImage &image, int width, int height) {
    if (image.width < width || image.height < height)
        throw ToolError("cannot cut " + size_text(width, height) + " out of a " + size_text(image.width, image.height) +
                        " picture; use --resize");
    RgbImage out;
    out.width = width;
    out.height = height;
    out.pixels.resize(static_cast<std::size_t>(width) * height * 3);
    const int left = (image.width - width) / 2;
    const int top = (image.height - height) / 2;
    for (int y = 0; y < height; ++y)
        std::copy_n(image.pixels.data() + (static_cast<std::size_t>(top + y) * image.width + left) * 3,
                    static_cast<std::size_t>(width) * 3, out.pixels.data() + static_cast<std::size_t>(y) * width * 3);
    return out;
}

}  // namespace morvel::cli
