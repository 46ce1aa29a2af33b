// The synthesis kernels: the passes in one record, for each instruction set
// and as the plain references (platform/kernels.h says how the stages'
// kernels are laid out).
#pragma once

#include <cstdint>

#include "platform/kernels.h"
#include "reconstruct/synthesis.h"

namespace morvel {

// One pass: each of the first `columns` columns (sample i of column c at
// plane[c + i * stride]) or each of the first `rows` rows (sample i of row r
// at plane[r * stride + i]) is a line of `length` samples, low-pass half
// first, that is synthesised in place. Lines of 1 sample stay as they are;
// length is at most kMaxSynthesisLine.
using ColumnPass = void (*)(SynthesisScratch &scratch, float *plane, int32_t columns, int32_t length, int32_t stride);
using RowPass = void (*)(SynthesisScratch &scratch, float *plane, int32_t length, int32_t rows, int32_t stride);

struct SynthesisKernels {
    ColumnPass columns;
    RowPass rows;
    // The row passes of two levels at once: each row is synthesised as a
    // line of (length + 1) / 2 samples, then as the line of `length` samples
    // whose low half that was.
    RowPass rows_twice;
};

// The kernels of one instruction set, which the processor must run.
SynthesisKernels synthesis_kernels_for(SimdLevel level);

// The kernels of this processor, chosen once.
inline const SynthesisKernels &synthesis_kernels() {
    return processor_kernels<SynthesisKernels, synthesis_kernels_for>();
}

// The plain passes, one line at a time through the scratch line: the
// references that every record agrees with bit for bit.
SynthesisKernels synthesis_kernels_ref();

// inverse_transform with the kernels given.
void inverse_transform(const SynthesisKernels &kernels, const SubbandLayout &layout, int32_t omitted_levels,
                       SynthesisScratch &scratch, const CoefficientPlanes &planes);

// The plain schedule, a level of all three planes at a time, with the plain
// passes: the reference of inverse_transform's order of passes.
void inverse_transform_ref(const SubbandLayout &layout, int32_t omitted_levels, SynthesisScratch &scratch,
                           const CoefficientPlanes &planes);

}  // namespace morvel
