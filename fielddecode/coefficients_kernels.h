// The coefficient decoding's kernel: a band's entries zeroed, for each
// instruction set and as the plain reference (platform/kernels.h says how the
// stages' kernels are laid out).
#pragma once

#include <cstdint>

#include "fielddecode/coefficients.h"
#include "platform/kernels.h"

namespace morvel {

// Sets `count` entries to zero.
struct CoefficientsKernels {
    void (*zero)(int16_t *coefficients, int32_t count);
};

// The kernels of one instruction set, which the processor must run.
CoefficientsKernels coefficients_kernels_for(SimdLevel level);

// The kernels of this processor, chosen once.
inline const CoefficientsKernels &coefficients_kernels() {
    return processor_kernels<CoefficientsKernels, coefficients_kernels_for>();
}

// The plain zeroing, entry by entry.
CoefficientsKernels coefficients_kernels_ref();

}  // namespace morvel
