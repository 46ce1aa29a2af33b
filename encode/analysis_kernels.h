// The analysis kernels: the row and column passes in one record, for each
// instruction set and as the plain references (platform/kernels.h says how
// the stages' kernels are laid out).
#pragma once

#include <cstdint>

#include "encode/analysis.h"
#include "format/wavelet.h"
#include "platform/kernels.h"

namespace morvel::encode {

inline constexpr int32_t kAnalysisBlockColumns = 32;

// The working memory of the passes: one row split into its even and odd
// samples, or a block of columns with their mirrored rows.
struct AnalysisScratch {
    alignas(64) float line[kMaxSynthesisLine + 32];
    alignas(64) float block[(kMaxSynthesisLine + 2 * kAnalysisReach) * kAnalysisBlockColumns];
};

// One analysis pass over the first `rows` rows of a region (sample i of row r
// at plane[r * stride + i]) or its first `columns` columns (sample i of column
// c at plane[c + i * stride]), each a line of `length` samples: bit for bit
// the lines of analyze_line.
struct AnalysisKernels {
    void (*rows)(AnalysisScratch &scratch, float *plane, int32_t length, int32_t rows, int32_t stride);
    void (*columns)(AnalysisScratch &scratch, float *plane, int32_t columns, int32_t length, int32_t stride);
};

// The kernels of one instruction set, which the processor must run.
AnalysisKernels analysis_kernels_for(SimdLevel level);

// The kernels of this processor, chosen once.
inline const AnalysisKernels &analysis_kernels() {
    return processor_kernels<AnalysisKernels, analysis_kernels_for>();
}

// The plain passes, line by line through analyze_line.
AnalysisKernels analysis_kernels_ref();

// Splits a line of n samples (sample i at line[i * step]) into its
// (n + 1) / 2 low-pass coefficients followed by the high-pass ones, so that
// the decoder's synthesis of the result gives the line back to float
// precision. Lines of one sample are left as they are. The plain single
// precision reference of the passes: each coefficient is the sum of the
// mirrored pairs times their taps, from the outermost pair inwards (the small
// taps first, so that they are not rounded away), then the centre.
void analyze_line(float *line, int32_t n, int32_t step);

// forward_transform with the kernels given.
void forward_transform(const AnalysisKernels &kernels, FieldPlanes &planes, const FieldGeometry &geometry);

}  // namespace morvel::encode
