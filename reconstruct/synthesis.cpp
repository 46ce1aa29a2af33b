// The synthesis passes and their schedule. The column pass sweeps a group of
// neighbouring columns at a time, a vector across the group per row, with
// the window of rows that an output reads held in registers; the row pass
// reads a row's low and high halves as vectors of consecutive samples, even
// and odd outputs side by side, and skips the high-half terms, to the same
// bits, of outputs whose high-half samples are all +0. The passes are built for SSE2
// and, chosen at run time, AVX2; both compute every output with the
// reference's operations in its order.
#include "reconstruct/synthesis.h"

#include <immintrin.h>

#include <cstddef>
#include <type_traits>

#include "platform/vector_ops.h"

namespace morvel {
namespace {

namespace sse2 {
using namespace simd::sse2_ops;
#include "reconstruct/synthesis_kernels.inc"
}  // namespace sse2

MORVEL_BEGIN_AVX2
namespace avx2 {
using namespace simd::avx2_ops;
#include "reconstruct/synthesis_kernels.inc"
}  // namespace avx2
MORVEL_END_AVX2

using ColumnPass = void (*)(SynthesisScratch &, float *, int32_t, int32_t, int32_t);
using RowPass = void (*)(SynthesisScratch &, float *, int32_t, int32_t, int32_t);

void run_schedule(const SubbandLayout &layout, int32_t omitted_levels, SynthesisScratch &scratch,
                  const CoefficientPlanes &planes, ColumnPass columns, RowPass rows) {
    const int32_t d = omitted_levels;
    const int32_t *W = layout.level_widths;
    const int32_t *H = layout.level_heights;
    const int32_t w = W[d];
    const int32_t cw = (w + 1) / 2;
    for (int32_t g = 4; g >= 1; --g) {
        if (d > g) continue;
        columns(scratch, planes.v, W[g + 1], H[g - 1], cw);
        columns(scratch, planes.u, W[g + 1], H[g - 1], cw);
        columns(scratch, planes.y, W[g], H[g - 1], w);
        rows(scratch, planes.v, W[g + 1], H[g - 1], cw);
        rows(scratch, planes.u, W[g + 1], H[g - 1], cw);
        rows(scratch, planes.y, W[g], H[g - 1], w);
    }
    if (d == 0) {
        rows(scratch, planes.v, W[1], H[0], cw);
        rows(scratch, planes.u, W[1], H[0], cw);
        rows(scratch, planes.y, W[0], H[0], w);
    }
}

// The same passes plane by plane: no pass reads another plane, so each
// plane's results are those of the schedule above, while its levels stay in
// the cache from one pass to the next. A full-resolution plane's last two
// row passes (levels 1 and 0) run row by row together: the level 0 pass
// over a row reads nothing but that row, once the level 1 pass is done
// with it.
struct FastPasses {
    ColumnPass columns;
    RowPass rows;
    RowPass rows_twice;  // the row passes of levels 1 and 0; takes level 0's row length
};

void run_schedule_by_plane(const SubbandLayout &layout, int32_t omitted_levels, SynthesisScratch &scratch,
                           const CoefficientPlanes &planes, const FastPasses &passes) {
    const int32_t d = omitted_levels;
    const int32_t *W = layout.level_widths;
    const int32_t *H = layout.level_heights;
    const int32_t w = W[d];
    const int32_t cw = (w + 1) / 2;
    struct Plane {
        float *samples;
        int32_t stride;
        int32_t level_shift;  // chroma regions are one entry further along level_widths
    };
    const Plane order[3] = {{planes.v, cw, 1}, {planes.u, cw, 1}, {planes.y, w, 0}};
    for (const Plane &p : order) {
        for (int32_t g = 4; g >= 1; --g) {
            if (d > g) continue;
            passes.columns(scratch, p.samples, W[g + p.level_shift], H[g - 1], p.stride);
            if (g == 1 && d == 0)
                passes.rows_twice(scratch, p.samples, W[p.level_shift], H[0], p.stride);
            else
                passes.rows(scratch, p.samples, W[g + p.level_shift], H[g - 1], p.stride);
        }
    }
}

constexpr FastPasses kSse2Passes = {sse2::synthesize_columns, sse2::synthesize_rows, sse2::synthesize_rows_twice};
constexpr FastPasses kAvx2Passes = {avx2::synthesize_columns, avx2::synthesize_rows, avx2::synthesize_rows_twice};

}  // namespace

void synthesize_columns_with(SynthesisScratch &scratch, float *plane, int32_t columns, int32_t length, int32_t stride,
                             SimdLevel level) {
    if (level == SimdLevel::kAvx2)
        avx2::synthesize_columns(scratch, plane, columns, length, stride);
    else
        sse2::synthesize_columns(scratch, plane, columns, length, stride);
}

void synthesize_rows_with(SynthesisScratch &scratch, float *plane, int32_t length, int32_t rows, int32_t stride,
                          SimdLevel level) {
    if (level == SimdLevel::kAvx2)
        avx2::synthesize_rows(scratch, plane, length, rows, stride);
    else
        sse2::synthesize_rows(scratch, plane, length, rows, stride);
}

void synthesize_columns(SynthesisScratch &scratch, float *plane, int32_t columns, int32_t length, int32_t stride) {
    synthesize_columns_with(scratch, plane, columns, length, stride, best_simd_level());
}

void synthesize_rows(SynthesisScratch &scratch, float *plane, int32_t length, int32_t rows, int32_t stride) {
    synthesize_rows_with(scratch, plane, length, rows, stride, best_simd_level());
}

void inverse_transform(const SubbandLayout &layout, int32_t omitted_levels, SynthesisScratch &scratch,
                       const CoefficientPlanes &planes) {
    inverse_transform_with(layout, omitted_levels, scratch, planes, best_simd_level());
}

void inverse_transform_with(const SubbandLayout &layout, int32_t omitted_levels, SynthesisScratch &scratch,
                            const CoefficientPlanes &planes, SimdLevel level) {
    run_schedule_by_plane(layout, omitted_levels, scratch, planes,
                          level == SimdLevel::kAvx2 ? kAvx2Passes : kSse2Passes);
}

void inverse_transform_ref(const SubbandLayout &layout, int32_t omitted_levels, SynthesisScratch &scratch,
                           const CoefficientPlanes &planes) {
    run_schedule(layout, omitted_levels, scratch, planes, synthesize_columns_ref, synthesize_rows_ref);
}

}  // namespace morvel
