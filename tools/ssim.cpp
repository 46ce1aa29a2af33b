// SSIM: local means, variances and covariance under a separable Gaussian
// window, the index at every window position, its mean.
#include "tools/ssim.h"

#include <array>
#include <cmath>
#include <vector>

namespace morvel::tools {

namespace {

constexpr int kRadius = 5;  // 11 taps
constexpr double kSigma = 1.5;

std::array<double, 2 * kRadius + 1> gaussian() {
    std::array<double, 2 * kRadius + 1> w{};
    double sum = 0.0;
    for (int i = -kRadius; i <= kRadius; ++i) sum += w[i + kRadius] = std::exp(-(i * i) / (2.0 * kSigma * kSigma));
    // Scaled to sum to 1, so that filtering a flat plane returns its own value and the results are
    // true weighted means.
    for (double &x : w) x /= sum;
    return w;
}

// The window's weighted mean of `plane` (w x h) at every position where it
// lies inside: (w - 10) x (h - 10) values.
std::vector<double> filter(const std::vector<double> &plane, int w, int h) {
    // Built at the first call and then shared; the language makes this initialization safe when
    // several threads arrive together.
    static const std::array<double, 2 * kRadius + 1> g = gaussian();
    const int ow = w - 2 * kRadius, oh = h - 2 * kRadius;
    // The first pass shortens only the width and keeps all h lines, since the second needs 10
    // lines below each output line. A 720 x 576 plane goes through 710 x 576 to 710 x 566.
    std::vector<double> rows(static_cast<size_t>(ow) * h), out(static_cast<size_t>(ow) * oh);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < ow; ++x) {
            double s = 0.0;
            for (int i = 0; i <= 2 * kRadius; ++i) s += g[i] * plane[static_cast<size_t>(y) * w + x + i];
            rows[static_cast<size_t>(y) * ow + x] = s;
        }
    for (int y = 0; y < oh; ++y)
        for (int x = 0; x < ow; ++x) {
            double s = 0.0;
            for (int i = 0; i <= 2 * kRadius; ++i) s += g[i] * rows[static_cast<size_t>(y + i) * ow + x];
            out[static_cast<size_t>(y) * ow + x] = s;
        }
    return out;
}

double channel_ssim(const encode::RgbPicture &a, const encode::RgbPicture &b, int channel) {
    const int w = a.width, h = a.height;
    const size_t n = static_cast<size_t>(w) * h;
    std::vector<double> x(n), y(n), xx(n), yy(n), xy(n);
    for (size_t i = 0; i < n; ++i) {
        x[i] = a.rgb[3 * i + channel];
        y[i] = b.rgb[3 * i + channel];
        xx[i] = x[i] * x[i];
        yy[i] = y[i] * y[i];
        xy[i] = x[i] * y[i];
    }
    const std::vector<double> mx = filter(x, w, h), my = filter(y, w, h), sxx = filter(xx, w, h),
                              syy = filter(yy, w, h), sxy = filter(xy, w, h);
    // About 6.5 and 58.5. They keep both denominators above zero where the window is black or
    // flat.
    constexpr double c1 = (0.01 * 255) * (0.01 * 255), c2 = (0.03 * 255) * (0.03 * 255);
    double sum = 0.0;
    for (size_t i = 0; i < mx.size(); ++i) {
        // The mean of the squares less the square of the mean, and likewise for the covariance.
        // This holds because all five planes went through the same normalized window.
        const double vx = sxx[i] - mx[i] * mx[i], vy = syy[i] - my[i] * my[i], cxy = sxy[i] - mx[i] * my[i];
        sum += ((2 * mx[i] * my[i] + c1) * (2 * cxy + c2)) /
               ((mx[i] * mx[i] + my[i] * my[i] + c1) * (vx + vy + c2));
    }
    return sum / static_cast<double>(mx.size());
}

}  // namespace

double ssim(const encode::RgbPicture &a, const encode::RgbPicture &b) {
    // With a side of 10 or less no window position fits and there would be nothing to average, so
    // the result is 1 whatever the pixels. A side of 11 gives one position.
    if (a.width <= 2 * kRadius || a.height <= 2 * kRadius) return 1.0;
    return (channel_ssim(a, b, 0) + channel_ssim(a, b, 1) + channel_ssim(a, b, 2)) / 3.0;
}

}  // namespace morvel::tools
