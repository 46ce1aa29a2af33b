// The plain analysis in single precision: each line mirrored and filtered
// coefficient by coefficient. The passes of every instruction set are
// checked against it.
#include <cstddef>

#include "encode/analysis_kernels.h"

namespace morvel::encode {

void analyze_line(float *line, int32_t n, int32_t step) {
    if (n <= 1) return;
    const AnalysisTaps &taps = analysis_taps();
    constexpr int32_t R = kAnalysisReach;
    // Holds the line plus R mirrored samples at each end, so n must not exceed kMaxSynthesisLine.
    float ext[kMaxSynthesisLine + 2 * R];
    float *x = ext + R;
    // The whole line is copied before any coefficient is stored, because the results go back into
    // the same samples that later sums still need.
    for (int32_t i = -R; i < n + R; ++i) x[i] = line[static_cast<ptrdiff_t>(mirror_position(i, n)) * step];
    const int32_t low = (n + 1) / 2;
    for (int32_t j = 0; j < n; ++j) {
        const float *t = j % 2 == 0 ? taps.low : taps.high;
        float c = t[R] * (x[j - R] + x[j + R]);
        for (int32_t d = R - 1; d >= 1; --d) c = c + t[d] * (x[j - d] + x[j + d]);
        c = c + t[0] * x[j];
        // With n = 5, low is 3: samples 0, 2, 4 go to places 0, 1, 2 and samples 1, 3 to places 3,
        // 4.
        const int32_t k = j % 2 == 0 ? j / 2 : low + j / 2;
        line[static_cast<ptrdiff_t>(k) * step] = c;
    }
}

namespace {

// The scratch goes unused, as analyze_line keeps its own buffer on the stack.
void analyze_rows_ref(AnalysisScratch &, float *plane, int32_t length, int32_t rows, int32_t stride) {
    for (int32_t r = 0; r < rows; ++r) analyze_line(plane + static_cast<ptrdiff_t>(r) * stride, length, 1);
}

void analyze_columns_ref(AnalysisScratch &, float *plane, int32_t columns, int32_t length, int32_t stride) {
    for (int32_t c = 0; c < columns; ++c) analyze_line(plane + c, length, stride);
}

}  // namespace

AnalysisKernels analysis_kernels_ref() {
    return {analyze_rows_ref, analyze_columns_ref};
}

}  // namespace morvel::encode
