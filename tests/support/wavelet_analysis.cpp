#include "tests/support/wavelet_analysis.h"

#include <cstddef>
#include <vector>

#include "reconstruct/synthesis.h"

namespace morvel::test {
namespace {

// Analysis filters of the biorthogonal pair: each is the other phase's
// synthesis filter with alternating signs, halved. The low analysis filter
// comes from the high synthesis taps (those at even distance in the odd
// phase, odd distance in the even phase) and the other way round.
constexpr double kLowAnalysis[5] = {1.205898 / 2, 0.533728 / 2, -0.156446 / 2, -0.033728 / 2, 0.053498 / 2};
constexpr double kHighAnalysis[4] = {1.115086 / 2, -0.591272 / 2, -0.057544 / 2, 0.091272 / 2};

}  // namespace

void analyse_line(float *line, int32_t n, int32_t step) {
    if (n < 2) return;
    std::vector<double> x(static_cast<std::size_t>(n));
    for (int32_t i = 0; i < n; ++i) x[static_cast<std::size_t>(i)] = line[i * step];
    auto at = [&](int32_t m) { return x[static_cast<std::size_t>(mirror_position(m, n))]; };
    const int32_t low = (n + 1) / 2;
    for (int32_t j = 0; j < n; ++j) {
        double v;
        if (j % 2 == 0) {
            v = kLowAnalysis[0] * at(j);
            for (int d = 1; d < 5; ++d) v += kLowAnalysis[d] * (at(j - d) + at(j + d));
            line[(j / 2) * step] = static_cast<float>(v);
        } else {
            v = kHighAnalysis[0] * at(j);
            for (int d = 1; d < 4; ++d) v += kHighAnalysis[d] * (at(j - d) + at(j + d));
            line[(low + j / 2) * step] = static_cast<float>(v);
        }
    }
}

namespace {

void analyse_rows(float *plane, int32_t length, int32_t rows, int32_t stride) {
    for (int32_t r = 0; r < rows; ++r) analyse_line(plane + r * stride, length, 1);
}

void analyse_columns(float *plane, int32_t columns, int32_t length, int32_t stride) {
    for (int32_t c = 0; c < columns; ++c) analyse_line(plane + c, length, stride);
}

}  // namespace

void analyse_planes(const DecoderState &state, const CoefficientPlanes &planes) {
    const int32_t d = state.geometry.omitted_levels;
    const int32_t w = state.plane_geometry.width;
    const int32_t cw = (w + 1) / 2;
    const int32_t *W = state.layout.level_widths;
    const int32_t *H = state.layout.level_heights;
    if (d == 0) {
        analyse_rows(planes.y, W[0], H[0], w);
        analyse_rows(planes.u, W[1], H[0], cw);
        analyse_rows(planes.v, W[1], H[0], cw);
    }
    for (int32_t g = d > 1 ? d : 1; g <= 4; ++g) {
        analyse_rows(planes.y, W[g], H[g - 1], w);
        analyse_rows(planes.u, W[g + 1], H[g - 1], cw);
        analyse_rows(planes.v, W[g + 1], H[g - 1], cw);
        analyse_columns(planes.y, W[g], H[g - 1], w);
        analyse_columns(planes.u, W[g + 1], H[g - 1], cw);
        analyse_columns(planes.v, W[g + 1], H[g - 1], cw);
    }
}

}  // namespace morvel::test
