// Inverse CDF 9/7 wavelet transform over the three coefficient planes.
#pragma once

#include <cstdint>

#include "format/layout.h"
#include "format/wavelet.h"
#include "reconstruct/planes.h"

namespace morvel {

// The fast row pass keeps the edges of a row's low and high halves, or a
// whole half, in a row line, each half in a part of its own with the
// mirrored samples beside it. The fast column pass keeps the rows of a group
// of kSynthesisBlockLanes neighbouring columns in a block, a vector slot per
// row, the low half's rows in one half of the block, the high half's in the
// other, each with the mirrored rows beyond its ends.
inline constexpr int kSynthesisHalfOffset = 16;  // where sample 0 of a half stands in its part
inline constexpr int kSynthesisHalfRoom = 448;   // 16 + (kMaxSynthesisLine + 1) / 2 + 16, rounded up
static_assert(kSynthesisHalfRoom >= 2 * kSynthesisHalfOffset + (kMaxSynthesisLine + 1) / 2);
inline constexpr int kSynthesisBlockLanes = 8;
inline constexpr int kSynthesisBlockSlots = 2 * ((kMaxSynthesisLine + 1) / 2 + 8);

struct SynthesisRowLine {
    alignas(64) float halves[2 * kSynthesisHalfRoom];  // the low half's part, then the high half's
};

// The synthesis passes' working memory.
struct SynthesisScratch {
    float line[kMaxSynthesisLine + 16];  // the reference's line with mirrored margins
    // Two row lines: a row of one level, and the row of the next finer level
    // that its outputs become the low half of.
    SynthesisRowLine row_lines[2];
    // The column pass gathers its last group of columns, which overlaps the
    // group before it, whole, before that group is written: two blocks.
    alignas(64) float blocks[2][kSynthesisBlockSlots * kSynthesisBlockLanes];
};

// Synthesises the decoded levels of the three planes of the layout in place
// (the pass schedule from the coarsest level to the finest decoded one; the
// layout's width at level omitted_levels is the picture's), with the
// processor's kernels (reconstruct/synthesis_kernels.h).
void inverse_transform(const SubbandLayout &layout, int32_t omitted_levels, SynthesisScratch &scratch,
                       const CoefficientPlanes &planes);

}  // namespace morvel
