// Forward CDF 9/7 analysis over lines and planes. The filters are the exact
// inverse of the decoder's float-tap synthesis, derived once in double
// precision; the passes run them in single precision (analysis_kernels.inc,
// built here for SSE2 and AVX2), the same bits as the plain lines.
#include "encode/analysis.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <memory>

#include "encode/analysis_kernels.h"
#include "format/layout.h"
#include "format/wavelet.h"
#include "platform/vector_ops.h"

namespace morvel::encode {

namespace {

constexpr int32_t kMaxLine = kMaxSynthesisLine;
constexpr int32_t kMargin = 4;

// The plain analysis filters, by distance: the low-pass filter is the
// high-pass synthesis filter (taps 1.205898, -0.533728, -0.156446, 0.033728,
// 0.053498) modulated and halved, the high-pass filter the low-pass synthesis
// filter (1.115086, 0.591272, -0.057544, -0.091272) likewise.
constexpr double kPlainLowTaps[5] = {kOddTaps[0] / 2.0, -kEvenTaps[1] / 2.0, kOddTaps[2] / 2.0, -kEvenTaps[3] / 2.0,
                                     kOddTaps[4] / 2.0};
constexpr double kPlainHighTaps[4] = {kEvenTaps[0] / 2.0, -kOddTaps[1] / 2.0, kEvenTaps[2] / 2.0, -kOddTaps[3] / 2.0};

using Line = std::array<double, kMaxLine + 2 * kMargin>;

// ext[kMargin + i] = line[mirror(i)] for i in -kMargin .. n + kMargin - 1.
void extend(const double *line, int32_t n, Line &ext) {
    for (int32_t i = -kMargin; i < n + kMargin; ++i) ext[kMargin + i] = line[mirror_position(i, n)];
}

// Each refinement multiplies the error of the pair by the plain bank's
// mismatch (about 1e-6): two leave the taps exact to double precision.
constexpr int kRefinements = 2;

// Plain analysis of x refined against the model synthesis.
void refined_analysis(const double *x, double *c, int32_t n) {
    std::vector<double> y(n), r(n), dc(n);
    analyze_line_plain(x, c, n);
    for (int pass = 0; pass < kRefinements; ++pass) {
        synthesize_line_model(c, y.data(), n);
        for (int32_t i = 0; i < n; ++i) r[i] = x[i] - y[i];
        analyze_line_plain(r.data(), dc.data(), n);
        for (int32_t i = 0; i < n; ++i) c[i] += dc[i];
    }
}

AnalysisTaps derive_taps() {
    // The coefficients at the middle of a line long enough that no response
    // reaches its mirrored ends: the low one at sample 64, the high one at 65.
    constexpr int32_t n = 128, centre = 64;
    std::vector<double> x(n), c(n);
    AnalysisTaps taps{};
    for (int32_t d = 0; d <= kAnalysisReach; ++d) {
        std::fill(x.begin(), x.end(), 0.0);
        x[centre + d] = 1.0;
        refined_analysis(x.data(), c.data(), n);
        taps.low[d] = static_cast<float>(c[centre / 2]);
        std::fill(x.begin(), x.end(), 0.0);
        x[centre + 1 + d] = 1.0;
        refined_analysis(x.data(), c.data(), n);
        taps.high[d] = static_cast<float>(c[n / 2 + centre / 2]);
    }
    return taps;
}

#define MORVEL_KERNELS_FILE "encode/analysis_kernels.inc"
#include "platform/kernels_per_set.inc"

// The decoder's schedule reversed, plane by plane: no pass reads another
// plane, and each plane's levels stay in the cache from one pass to the next.
void run_schedule(FieldPlanes &planes, const FieldGeometry &g, const AnalysisKernels &passes) {
    const auto scratch = std::make_unique<AnalysisScratch>();
    const int32_t *W = g.layout.level_widths;
    const int32_t *H = g.layout.level_heights;
    struct Plane {
        float *samples;
        int32_t stride;
        int32_t level_shift;  // chroma regions are one entry further along level_widths
    };
    const Plane order[3] = {{planes.y.data(), planes.width, 0},
                            {planes.u.data(), planes.chroma_width(), 1},
                            {planes.v.data(), planes.chroma_width(), 1}};
    for (const Plane &p : order) {
        if (g.omitted_levels == 0) passes.rows(*scratch, p.samples, W[p.level_shift], H[0], p.stride);
        for (int level = std::max(1, g.omitted_levels); level <= 4; ++level) {
            passes.rows(*scratch, p.samples, W[level + p.level_shift], H[level - 1], p.stride);
            passes.columns(*scratch, p.samples, W[level + p.level_shift], H[level - 1], p.stride);
        }
    }
}

}  // namespace

const AnalysisTaps &analysis_taps() {
    static const AnalysisTaps taps = derive_taps();
    return taps;
}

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
        out[k] = kPlainLowTaps[0] * x[j] + kPlainLowTaps[1] * (x[j - 1] + x[j + 1]) +
                 kPlainLowTaps[2] * (x[j - 2] + x[j + 2]) + kPlainLowTaps[3] * (x[j - 3] + x[j + 3]) +
                 kPlainLowTaps[4] * (x[j - 4] + x[j + 4]);
    }
    for (int32_t k = 0; 2 * k + 1 < n; ++k) {
        const int32_t j = 2 * k + 1;
        out[low + k] = kPlainHighTaps[0] * x[j] + kPlainHighTaps[1] * (x[j - 1] + x[j + 1]) +
                       kPlainHighTaps[2] * (x[j - 2] + x[j + 2]) + kPlainHighTaps[3] * (x[j - 3] + x[j + 3]);
    }
}

AnalysisKernels analysis_kernels_for(SimdLevel level) {
    return level == SimdLevel::kAvx2 ? avx2::kKernels : sse2::kKernels;
}

void forward_transform(const AnalysisKernels &kernels, FieldPlanes &planes, const FieldGeometry &geometry) {
    run_schedule(planes, geometry, kernels);
}

void forward_transform(FieldPlanes &planes, const FieldGeometry &geometry) {
    run_schedule(planes, geometry, analysis_kernels());
}

}  // namespace morvel::encode
