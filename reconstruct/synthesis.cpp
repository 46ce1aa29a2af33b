// The synthesis schedule over the processor's passes. The column pass sweeps
// a group of neighbouring columns at a time, a vector across the group per
// row, with the window of rows that an output reads held in registers; the
// row pass reads a row's low and high halves as vectors of consecutive
// samples, even and odd outputs side by side, and skips the high-half terms,
// to the same bits, of outputs whose high-half samples are all +0. Both
// compute every output with the reference's operations in its order
// (synthesis_kernels.inc, built here for SSE2 and AVX2).
#include "reconstruct/synthesis.h"

#include <cstddef>
#include <type_traits>

#include "platform/vector_ops.h"
#include "reconstruct/synthesis_kernels.h"

namespace morvel {
namespace {

#define MORVEL_KERNELS_FILE "reconstruct/synthesis_kernels.inc"
#include "platform/kernels_per_set.inc"

// The passes plane by plane: no pass reads another plane, so each plane's
// results are those of the reference's schedule, a level of every plane at
// a time, while its levels stay in the cache from one pass to the next. A
// full-resolution plane's last two row passes (levels 1 and 0) run row by
// row together: the level 0 pass over a row reads nothing but that row, once
// the level 1 pass is done with it.
void run_schedule_by_plane(const SubbandLayout &layout, int32_t omitted_levels, SynthesisScratch &scratch,
                           const CoefficientPlanes &planes, const SynthesisKernels &passes) {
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

}  // namespace

SynthesisKernels synthesis_kernels_for(SimdLevel level) {
    return level == SimdLevel::kAvx2 ? avx2::kKernels : sse2::kKernels;
}

void inverse_transform(const SynthesisKernels &kernels, const SubbandLayout &layout, int32_t omitted_levels,
                       SynthesisScratch &scratch, const CoefficientPlanes &planes) {
    run_schedule_by_plane(layout, omitted_levels, scratch, planes, kernels);
}

void inverse_transform(const SubbandLayout &layout, int32_t omitted_levels, SynthesisScratch &scratch,
                       const CoefficientPlanes &planes) {
    run_schedule_by_plane(layout, omitted_levels, scratch, planes, synthesis_kernels());
}

}  // namespace morvel
