// The plain synthesis: each line interleaved, mirrored and filtered in the
// order the formulas are written, and the schedule a level of every plane at
// a time. The passes of every instruction set are checked against it.
#include "reconstruct/synthesis_kernels.h"

namespace morvel {
namespace {

// The odd taps reach four samples to either side, so a line of n samples needs kMargin more before
// and after it: with n = 4, the filter at sample 3 reads s[7].
constexpr int32_t kMargin = 4;

// `line` reaches sample i at line[i * step].
void synthesize_line_ref(float *scratch, float *line, int32_t n, int32_t step) {
    // A single sample has no high half to merge with and stays as it is.
    if (n < 2) return;
    float *s = scratch + kMargin;
    // The low half takes the extra sample of an odd length. With n = 5, low is 3, and L0 L1 L2 H0
    // H1 becomes L0 H0 L1 H1 L2.
    const int32_t low = (n + 1) / 2;
    for (int32_t k = 0; k < low; ++k) s[2 * k] = line[k * step];
    for (int32_t k = 0; 2 * k + 1 < n; ++k) s[2 * k + 1] = line[(low + k) * step];
    for (int32_t i = 1; i <= kMargin; ++i) {
        s[-i] = s[mirror_position(-i, n)];
        s[n - 1 + i] = s[mirror_position(n - 1 + i, n)];
    }
    // The filter reads only the copy in s, margins included, so writing results into the line
    // cannot disturb the samples still to come.
    for (int32_t j = 0; j < n; ++j) {
        float x;
        if (j % 2 == 0) {
            // Terms are added from the centre outwards. Another order could round differently and
            // change the last bits.
            x = kEvenTaps[0] * s[j];
            x = x + kEvenTaps[1] * (s[j - 1] + s[j + 1]);
            x = x + kEvenTaps[2] * (s[j - 2] + s[j + 2]);
            x = x + kEvenTaps[3] * (s[j - 3] + s[j + 3]);
        } else {
            x = kOddTaps[0] * s[j];
            x = x + kOddTaps[1] * (s[j - 1] + s[j + 1]);
            x = x + kOddTaps[2] * (s[j - 2] + s[j + 2]);
            x = x + kOddTaps[3] * (s[j - 3] + s[j + 3]);
            x = x + kOddTaps[4] * (s[j - 4] + s[j + 4]);
        }
        line[j * step] = x;
    }
}

void synthesize_columns_ref(SynthesisScratch &scratch, float *plane, int32_t columns, int32_t length, int32_t stride) {
    for (int32_t c = 0; c < columns; ++c) synthesize_line_ref(scratch.line, plane + c, length, stride);
}

void synthesize_rows_ref(SynthesisScratch &scratch, float *plane, int32_t length, int32_t rows, int32_t stride) {
    for (int32_t r = 0; r < rows; ++r) synthesize_line_ref(scratch.line, plane + r * stride, length, 1);
}

// The first pass leaves its result in the low half of each row, just where the second pass looks
// for its low samples.
void synthesize_rows_twice_ref(SynthesisScratch &scratch, float *plane, int32_t length, int32_t rows,
                               int32_t stride) {
    synthesize_rows_ref(scratch, plane, (length + 1) / 2, rows, stride);
    synthesize_rows_ref(scratch, plane, length, rows, stride);
}

}  // namespace

SynthesisKernels synthesis_kernels_ref() {
    return {synthesize_columns_ref, synthesize_rows_ref, synthesize_rows_twice_ref};
}

void inverse_transform_ref(const SubbandLayout &layout, int32_t omitted_levels, SynthesisScratch &scratch,
                           const CoefficientPlanes &planes) {
    const int32_t d = omitted_levels;
    const int32_t *W = layout.level_widths;
    const int32_t *H = layout.level_heights;
    const int32_t w = W[d];
    const int32_t cw = (w + 1) / 2;
    for (int32_t g = 4; g >= 1; --g) {
        // With d = 2, rounds 4, 3 and 2 run, and planes.y ends W[2] wide and H[1] high.
        if (d > g) continue;
        synthesize_columns_ref(scratch, planes.v, W[g + 1], H[g - 1], cw);
        synthesize_columns_ref(scratch, planes.u, W[g + 1], H[g - 1], cw);
        synthesize_columns_ref(scratch, planes.y, W[g], H[g - 1], w);
        synthesize_rows_ref(scratch, planes.v, W[g + 1], H[g - 1], cw);
        synthesize_rows_ref(scratch, planes.u, W[g + 1], H[g - 1], cw);
        synthesize_rows_ref(scratch, planes.y, W[g], H[g - 1], w);
    }
    // Round 1 already brought the columns to the full height H[0], so only the rows still have a
    // level to go.
    if (d == 0) {
        synthesize_rows_ref(scratch, planes.v, W[1], H[0], cw);
        synthesize_rows_ref(scratch, planes.u, W[1], H[0], cw);
        synthesize_rows_ref(scratch, planes.y, W[0], H[0], w);
    }
}

}  // namespace morvel
