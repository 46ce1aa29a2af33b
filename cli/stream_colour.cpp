// The stream's colour conversion: the kernels of each instruction set
// (stream_colour_kernels.inc, built here for SSE2 and AVX2).
#include "cli/stream_colour_kernels.h"

#include "platform/vector_ops.h"

namespace morvel::cli {

#define MORVEL_KERNELS_FILE "cli/stream_colour_kernels.inc"
#include "platform/kernels_per_set.inc"

StreamColourKernels stream_colour_kernels_for(SimdLevel level) {
    return level == SimdLevel::kAvx2 ? avx2::kKernels : sse2::kKernels;
}

}  // namespace morvel::cli
