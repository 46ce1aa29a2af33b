// SSIM: local means, variances and covariance under a separable Gaussian
// window, the index at every window position, its mean; MS-SSIM over a
// pyramid of 2 x 2 means.
#include "tools/ssim.h"

#include <array>
#include <cmath>
#include <vector>

namespace morvel::tools {

namespace {

constexpr int kRadius = 5;  // 11 taps
constexpr double kSigma = 1.5;

// The taps depend only on the distance from the centre: before scaling the middle one is 1 and the
// outermost exp(-25 / 4.5), about 0.004.
std::array<double, 2 * kRadius + 1> gaussian() {
    std::array<double, 2 * kRadius + 1> w{};
    double sum = 0.0;
    for (int i = -kRadius; i <= kRadius; ++i) sum += w[i + kRadius] = std::exp(-(i * i) / (2.0 * kSigma * kSigma));
    // With a sum of one, a flat plane filters to its own value. Otherwise the differences that
    // give the variances would not vanish on flat areas.
    for (double &x : w) x /= sum;
    return w;
}

struct Plane {
    int w = 0, h = 0;
    std::vector<double> v;
};

// The window's weighted mean of `plane` (w x h) at every position where it
// lies inside: (w - 10) x (h - 10) values.
std::vector<double> filter(const std::vector<double> &plane, int w, int h) {
    // Built on the first call and shared by all later ones.
    static const std::array<double, 2 * kRadius + 1> g = gaussian();
    const int ow = w - 2 * kRadius, oh = h - 2 * kRadius;
    // Both sides must exceed 10, or these sizes are no longer meaningful; callers check this
    // first. The first pass keeps all h rows because the vertical pass reads 10 rows past its own:
    // 16 x 12 gives rows of 6 x 12, then 6 x 2 out.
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

struct Similarity {
    double ssim = 1.0;  // mean of the whole index
    double cs = 1.0;    // mean of its contrast and structure terms alone
};

// The size comes from a alone and b is indexed with it, so both planes must match.
Similarity plane_similarity(const Plane &a, const Plane &b) {
    const int w = a.w, h = a.h;
    const size_t n = static_cast<size_t>(w) * h;
    std::vector<double> xx(n), yy(n), xy(n);
    for (size_t i = 0; i < n; ++i) {
        xx[i] = a.v[i] * a.v[i];
        yy[i] = b.v[i] * b.v[i];
        xy[i] = a.v[i] * b.v[i];
    }
    const std::vector<double> mx = filter(a.v, w, h), my = filter(b.v, w, h), sxx = filter(xx, w, h),
                              syy = filter(yy, w, h), sxy = filter(xy, w, h);
    constexpr double c1 = (0.01 * 255) * (0.01 * 255), c2 = (0.03 * 255) * (0.03 * 255);
    double sum = 0.0, cs_sum = 0.0;
    for (size_t i = 0; i < mx.size(); ++i) {
        // Weighted mean of the square less the square of the mean; this holds only because all
        // five planes went through the same window.
        const double vx = sxx[i] - mx[i] * mx[i], vy = syy[i] - my[i] * my[i], cxy = sxy[i] - mx[i] * my[i];
        // Two flat windows give c2 / c2 = 1, so c2 also prevents 0 / 0. The value turns negative
        // once the covariance falls below -c2 / 2.
        const double cs = (2 * cxy + c2) / (vx + vy + c2);
        cs_sum += cs;
        // The factor before cs compares means: flat windows of 100 and 110 give 22006.5 / 22106.5,
        // about 0.995.
        sum += (2 * mx[i] * my[i] + c1) / (mx[i] * mx[i] + my[i] * my[i] + c1) * cs;
    }
    const double count = static_cast<double>(mx.size());
    return {sum / count, cs_sum / count};
}

Plane channel(const encode::RgbPicture &p, int c) {
    Plane out{p.width, p.height, std::vector<double>(static_cast<size_t>(p.width) * p.height)};
    for (size_t i = 0; i < out.v.size(); ++i) out.v[i] = p.rgb[3 * i + c];
    return out;
}

Plane luma(const encode::RgbPicture &p) {
    Plane out{p.width, p.height, std::vector<double>(static_cast<size_t>(p.width) * p.height)};
    for (size_t i = 0; i < out.v.size(); ++i)
        out.v[i] = 0.299 * p.rgb[3 * i] + 0.587 * p.rgb[3 * i + 1] + 0.114 * p.rgb[3 * i + 2];
    return out;
}

// An odd last column or row is dropped, so 23 x 23 becomes 11 x 11 and the four reads stay inside
// p.
Plane halved(const Plane &p) {
    Plane out{p.w / 2, p.h / 2, {}};
    out.v.resize(static_cast<size_t>(out.w) * out.h);
    for (int y = 0; y < out.h; ++y)
        for (int x = 0; x < out.w; ++x) {
            const size_t i = static_cast<size_t>(2 * y) * p.w + 2 * x;
            out.v[static_cast<size_t>(y) * out.w + x] = (p.v[i] + p.v[i + 1] + p.v[i + p.w] + p.v[i + p.w + 1]) / 4.0;
        }
    return out;
}

bool fits(const encode::RgbPicture &a) {
    return a.width > 2 * kRadius && a.height > 2 * kRadius;
}

}  // namespace

double ssim(const encode::RgbPicture &a, const encode::RgbPicture &b) {
    // Too small for a single window position: the result is 1.0 whatever the pixels hold.
    if (!fits(a)) return 1.0;
    double sum = 0.0;
    for (int c = 0; c < 3; ++c) sum += plane_similarity(channel(a, c), channel(b, c)).ssim;
    return sum / 3.0;
}

double luma_ssim(const encode::RgbPicture &a, const encode::RgbPicture &b) {
    return fits(a) ? plane_similarity(luma(a), luma(b)).ssim : 1.0;
}

double luma_ms_ssim(const encode::RgbPicture &a, const encode::RgbPicture &b) {
    if (!fits(a)) return 1.0;
    constexpr double kWeights[] = {0.0448, 0.2856, 0.3001, 0.2363, 0.1333};
    Plane x = luma(a), y = luma(b);
    double product = 1.0, weights = 0.0;
    int scale = 0;
    for (;; ++scale) {
        const Similarity s = plane_similarity(x, y);
        // Another scale needs both halved sides to be at least 11. A shorter side of 176 runs
        // through 88, 44 and 22 to 11, all five scales; 175 stops at 21, the fourth.
        const bool last = scale == 4 || x.w / 2 <= 2 * kRadius || x.h / 2 <= 2 * kRadius;
        // The coarsest scale enters with its whole index (luminance too).
        const double term = last ? s.ssim : s.cs;
        // A negative mean raised to a fractional power would be NaN; clamped to zero, it makes the
        // whole product zero.
        product *= std::pow(std::max(term, 0.0), kWeights[scale]);
        weights += kWeights[scale];
        // Leaving before the increment keeps scale at the index of the last scale used, which the
        // return tests.
        if (last) break;
        x = halved(x);
        y = halved(y);
    }
    // With fewer scales, the weights used are scaled to sum to one.
    return scale == 4 ? product : std::pow(product, 1.0 / weights);
}

}  // namespace morvel::tools
