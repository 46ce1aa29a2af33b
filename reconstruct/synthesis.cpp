// The synthesis passes and their schedule. The column pass works on a block
// of columns at a time so that every tap is one operation across the block;
// the row pass splits the mirrored line back into its low and high halves so
// that even and odd outputs are two plain loops over consecutive samples.
// Both compute every output with the reference's operations in its order.
#include "reconstruct/synthesis.h"

namespace morvel {
namespace {

constexpr int32_t B = kSynthesisBlockColumns;
constexpr int32_t kBlockMargin = 4;

// One output row of a column block; s is the block row of the output sample.
template <bool even>
inline void filter_block_row(const float *__restrict s, float *__restrict out) {
    for (int32_t b = 0; b < B; ++b) {
        float x;
        if constexpr (even) {
            x = kEvenTaps[0] * s[b];
            x = x + kEvenTaps[1] * (s[b - B] + s[b + B]);
            x = x + kEvenTaps[2] * (s[b - 2 * B] + s[b + 2 * B]);
            x = x + kEvenTaps[3] * (s[b - 3 * B] + s[b + 3 * B]);
        } else {
            x = kOddTaps[0] * s[b];
            x = x + kOddTaps[1] * (s[b - B] + s[b + B]);
            x = x + kOddTaps[2] * (s[b - 2 * B] + s[b + 2 * B]);
            x = x + kOddTaps[3] * (s[b - 3 * B] + s[b + 3 * B]);
            x = x + kOddTaps[4] * (s[b - 4 * B] + s[b + 4 * B]);
        }
        out[b] = x;
    }
}

void synthesize_column_block(float *__restrict block, float *__restrict plane, int32_t lanes, int32_t n,
                             int32_t stride) {
    const int32_t low = (n + 1) / 2;
    float *rows = block + kBlockMargin * B;  // block row m holds interleaved sample m
    for (int32_t m = 0; m < n; ++m) {
        const float *src = plane + (m % 2 == 0 ? m / 2 : low + m / 2) * stride;
        float *dst = rows + m * B;
        if (lanes == B) {
            for (int32_t b = 0; b < B; ++b) dst[b] = src[b];
        } else {
            for (int32_t b = 0; b < B; ++b) dst[b] = b < lanes ? src[b] : 0.0f;
        }
    }
    for (int32_t i = 1; i <= kBlockMargin; ++i) {
        const float *left = rows + mirror_position(-i, n) * B;
        const float *right = rows + mirror_position(n - 1 + i, n) * B;
        for (int32_t b = 0; b < B; ++b) {
            rows[-i * B + b] = left[b];
            rows[(n - 1 + i) * B + b] = right[b];
        }
    }
    alignas(64) float out[B];
    for (int32_t j = 0; j < n; ++j) {
        if (j % 2 == 0)
            filter_block_row<true>(rows + j * B, out);
        else
            filter_block_row<false>(rows + j * B, out);
        float *dst = plane + j * stride;
        if (lanes == B) {
            for (int32_t b = 0; b < B; ++b) dst[b] = out[b];
        } else {
            for (int32_t b = 0; b < lanes; ++b) dst[b] = out[b];
        }
    }
}

// lo and hi hold the low and high halves with the mirrored margins:
// interleaved sample m is lo[m >> 1] for even m and hi[m >> 1] for odd m.
void filter_row(const float *__restrict lo, const float *__restrict hi, float *__restrict row, int32_t low,
                int32_t high) {
    for (int32_t k = 0; k < high; ++k) {
        float e = kEvenTaps[0] * lo[k];
        e = e + kEvenTaps[1] * (hi[k - 1] + hi[k]);
        e = e + kEvenTaps[2] * (lo[k - 1] + lo[k + 1]);
        e = e + kEvenTaps[3] * (hi[k - 2] + hi[k + 1]);
        float o = kOddTaps[0] * hi[k];
        o = o + kOddTaps[1] * (lo[k] + lo[k + 1]);
        o = o + kOddTaps[2] * (hi[k - 1] + hi[k + 1]);
        o = o + kOddTaps[3] * (lo[k - 1] + lo[k + 2]);
        o = o + kOddTaps[4] * (hi[k - 2] + hi[k + 2]);
        row[2 * k] = e;
        row[2 * k + 1] = o;
    }
    if (low > high) {
        const int32_t k = low - 1;
        float e = kEvenTaps[0] * lo[k];
        e = e + kEvenTaps[1] * (hi[k - 1] + hi[k]);
        e = e + kEvenTaps[2] * (lo[k - 1] + lo[k + 1]);
        e = e + kEvenTaps[3] * (hi[k - 2] + hi[k + 1]);
        row[2 * k] = e;
    }
}

void synthesize_row(float *__restrict line, float *__restrict row, int32_t n) {
    const int32_t low = (n + 1) / 2;
    const int32_t high = n - low;
    float *lo = line + 2;      // lo[-2] .. lo[low + 1]
    float *hi = lo + low + 4;  // hi[-2] .. hi[high + 1]
    for (int32_t k = 0; k < low; ++k) lo[k] = row[k];
    for (int32_t k = 0; k < high; ++k) hi[k] = row[low + k];
    auto sample = [&](int32_t m) -> float & { return (m & 1) ? hi[m >> 1] : lo[m >> 1]; };
    for (int32_t i = 1; i <= 4; ++i) {
        sample(-i) = sample(mirror_position(-i, n));
        sample(n - 1 + i) = sample(mirror_position(n - 1 + i, n));
    }
    filter_row(lo, hi, row, low, high);
}

using ColumnPass = void (*)(DecoderState &, float *, int32_t, int32_t, int32_t);
using RowPass = void (*)(DecoderState &, float *, int32_t, int32_t, int32_t);

void run_schedule(DecoderState &state, const CoefficientPlanes &planes, ColumnPass columns, RowPass rows) {
    const int32_t d = state.omitted_levels;
    const int32_t w = state.width;
    const int32_t cw = (w + 1) / 2;
    const int32_t *W = state.layout.level_widths;
    const int32_t *H = state.layout.level_heights;
    for (int32_t g = 4; g >= 1; --g) {
        if (d > g) continue;
        columns(state, planes.v, W[g + 1], H[g - 1], cw);
        columns(state, planes.u, W[g + 1], H[g - 1], cw);
        columns(state, planes.y, W[g], H[g - 1], w);
        rows(state, planes.v, W[g + 1], H[g - 1], cw);
        rows(state, planes.u, W[g + 1], H[g - 1], cw);
        rows(state, planes.y, W[g], H[g - 1], w);
    }
    if (d == 0) {
        rows(state, planes.v, W[1], H[0], cw);
        rows(state, planes.u, W[1], H[0], cw);
        rows(state, planes.y, W[0], H[0], w);
    }
}

}  // namespace

void synthesize_columns(DecoderState &state, float *plane, int32_t columns, int32_t length, int32_t stride) {
    if (length < 2) return;
    for (int32_t c = 0; c < columns; c += B) {
        const int32_t lanes = columns - c < B ? columns - c : B;
        synthesize_column_block(state.synthesis_block, plane + c, lanes, length, stride);
    }
}

void synthesize_rows(DecoderState &state, float *plane, int32_t length, int32_t rows, int32_t stride) {
    if (length < 2) return;
    for (int32_t r = 0; r < rows; ++r) synthesize_row(state.synthesis_line, plane + r * stride, length);
}

void inverse_transform(DecoderState &state, const CoefficientPlanes &planes) {
    run_schedule(state, planes, synthesize_columns, synthesize_rows);
}

void inverse_transform_ref(DecoderState &state, const CoefficientPlanes &planes) {
    run_schedule(state, planes, synthesize_columns_ref, synthesize_rows_ref);
}

}  // namespace morvel
