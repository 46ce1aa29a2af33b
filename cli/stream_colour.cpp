// The stream's colour conversion: the kernels of each instruction set
// (stream_colour_kernels.inc, built here for SSE2 and AVX2).
#include "cli/stream_colour_kernels.h"

#include "platform/vector_ops.h"

namespace morvel::cli {

namespace sse2 {
using namespace simd::sse2_ops;
#include "cli/stream_colour_kernels.inc"
}  // namespace sse2

MORVEL_BEGIN_AVX2
namespace avx2 {
using namespace simd::avx2_ops;
#include "cli/stream_colour_kernels.inc"
}  // namespace avx2
MORVEL_END_AVX2

StreamColourKernels stream_colour_kernels_for(SimdLevel level) {
    return level == SimdLevel::kAvx2 ? avx2::kKernels : sse2::kKernels;
}

}  // namespace morvel::cli
