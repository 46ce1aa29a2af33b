// Forward CDF 9/7 analysis over lines and planes: the plain filter bank in
// double precision, refined against a model of the decoder's float-tap
// synthesis so that the two are inverse to float precision.
#include "encode/analysis.h"

#include <algorithm>
#include <array>

#include "reconstruct/layout.h"
#include "reconstruct/synthesis.h"

namespace morvel::encode {

namespace {

constexpr int32_t kMaxLine = kMaxSynthesisLine;
constexpr int32_t kMargin = 4;

// The analysis filters that pair with them, by distance: the low-pass filter
// is the high-pass synthesis filter (taps 1.205898, -0.533728, -0.156446,
// 0.033728, 0.053498) modulated and halved, the high-pass filter the low-pass
// synthesis filter (1.115086, 0.591272, -0.057544, -0.091272) likewise.
constexpr double kLowTaps[5] = {kOddTaps[0] / 2.0, -kEvenTaps[1] / 2.0, kOddTaps[2] / 2.0, -kEvenTaps[3] / 2.0,
                                kOddTaps[4] / 2.0};
constexpr double kHighTaps[4] = {kEvenTaps[0] / 2.0, -kOddTaps[1] / 2.0, kEvenTaps[2] / 2.0, -kOddTaps[3] / 2.0};

// Passes of refinement after the plain analysis; each one shrinks the error
// of the pair by the plain bank's mismatch (about 1e-6), so one is far below
// float precision.
constexpr int kRefinements = 1;

using Line = std::array<double, kMaxLine + 2 * kMargin>;

// ext[kMargin + i] = line[mirror(i)] for i in -kMargin .. n + kMargin - 1.
void extend(const double *line, int32_t n, Line &ext) {
    for (int32_t i = -kMargin; i < n + kMargin; ++i) ext[kMargin + i] = line[mirror_position(i, n)];
}

}  // namespace

FieldGeometry make_field_geometry(int32_t width, int32_t rows, int32_t omitted_levels) {
    FieldGeometry g;
    g.width = width;
    g.rows = rows;
    g.omitted_levels = omitted_levels;
    build_subband_layout({width, rows, width * rows}, omitted_levels, g.layout);
    return g;
}

void FieldPlanes::resize(int32_t w, int32_t r) {
    width = w;
    rows = r;
    y.assign(static_cast<size_t>(w) * r, 0.0f);
    u.assign(static_cast<size_t>(chroma_width()) * r, 0.0f);
    v.assign(static_cast<size_t>(chroma_width()) * r, 0.0f);
}

void synthesize_line_model(const double *in, double *out, int32_t n) {
    if (n == 1) {
        out[0] = in[0];
        return;
    }
    const int32_t low = (n + 1) / 2;
    double s[kMaxLine];
    for (int32_t k = 0; k < low; ++k) s[2 * k] = in[k];
    for (int32_t k = 0; 2 * k + 1 < n; ++k) s[2 * k + 1] = in[low + k];
    Line e;
    extend(s, n, e);
    const double *c = e.data() + kMargin;
    for (int32_t j = 0; j < n; ++j) {
        if (j % 2 == 0) {
            out[j] = kEvenTaps[0] * c[j] + kEvenTaps[1] * (c[j - 1] + c[j + 1]) + kEvenTaps[2] * (c[j - 2] + c[j + 2]) +
                     kEvenTaps[3] * (c[j - 3] + c[j + 3]);
        } else {
            out[j] = kOddTaps[0] * c[j] + kOddTaps[1] * (c[j - 1] + c[j + 1]) + kOddTaps[2] * (c[j - 2] + c[j + 2]) +
                     kOddTaps[3] * (c[j - 3] + c[j + 3]) + kOddTaps[4] * (c[j - 4] + c[j + 4]);
        }
    }
}

void analyze_line_plain(const double *in, double *out, int32_t n) {
    if (n == 1) {
        out[0] = in[0];
        return;
    }
    const int32_t low = (n + 1) / 2;
    Line e;
    extend(in, n, e);
    const double *x = e.data() + kMargin;
    for (int32_t k = 0; k < low; ++k) {
        const int32_t j = 2 * k;
        out[k] = kLowTaps[0] * x[j] + kLowTaps[1] * (x[j - 1] + x[j + 1]) + kLowTaps[2] * (x[j - 2] + x[j + 2]) +
                 kLowTaps[3] * (x[j - 3] + x[j + 3]) + kLowTaps[4] * (x[j - 4] + x[j + 4]);
    }
    for (int32_t k = 0; 2 * k + 1 < n; ++k) {
        const int32_t j = 2 * k + 1;
        out[low + k] = kHighTaps[0] * x[j] + kHighTaps[1] * (x[j - 1] + x[j + 1]) +
                       kHighTaps[2] * (x[j - 2] + x[j + 2]) + kHighTaps[3] * (x[j - 3] + x[j + 3]);
    }
}

void analyze_line(float *line, int32_t n, int32_t step) {
    if (n <= 1) return;
    std::vector<double> scratch(5 * static_cast<size_t>(n));
    double *x = scratch.data(), *c = x + n, *y = c + n, *r = y + n, *dc = r + n;
    for (int32_t i = 0; i < n; ++i) x[i] = line[i * step];
    analyze_line_plain(x, c, n);
    for (int pass = 0; pass < kRefinements; ++pass) {
        synthesize_line_model(c, y, n);
        for (int32_t i = 0; i < n; ++i) r[i] = x[i] - y[i];
        analyze_line_plain(r, dc, n);
        for (int32_t i = 0; i < n; ++i) c[i] += dc[i];
    }
    for (int32_t i = 0; i < n; ++i) line[i * step] = static_cast<float>(c[i]);
}

namespace {

void analyze_rows(float *plane, int32_t length, int32_t rows, int32_t stride) {
    if (length <= 1) return;
    for (int32_t r = 0; r < rows; ++r) analyze_line(plane + static_cast<size_t>(r) * stride, length, 1);
}

void analyze_columns(float *plane, int32_t columns, int32_t length, int32_t stride) {
    if (length <= 1) return;
    for (int32_t c = 0; c < columns; ++c) analyze_line(plane + c, length, stride);
}

}  // namespace

void forward_transform(FieldPlanes &planes, const FieldGeometry &g) {
    const int32_t w = planes.width;
    const int32_t cw = planes.chroma_width();
    const int32_t *W = g.layout.level_widths;
    const int32_t *H = g.layout.level_heights;
    if (g.omitted_levels == 0) {
        analyze_rows(planes.y.data(), W[0], H[0], w);
        analyze_rows(planes.u.data(), W[1], H[0], cw);
        analyze_rows(planes.v.data(), W[1], H[0], cw);
    }
    for (int level = std::max(1, g.omitted_levels); level <= 4; ++level) {
        analyze_rows(planes.y.data(), W[level], H[level - 1], w);
        analyze_rows(planes.u.data(), W[level + 1], H[level - 1], cw);
        analyze_rows(planes.v.data(), W[level + 1], H[level - 1], cw);
        analyze_columns(planes.y.data(), W[level], H[level - 1], w);
        analyze_columns(planes.u.data(), W[level + 1], H[level - 1], cw);
        analyze_columns(planes.v.data(), W[level + 1], H[level - 1], cw);
    }
}

}  // namespace morvel::encode
