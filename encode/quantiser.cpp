// The quantiser's scan through the processor's kernels
// (quantiser_kernels.inc, built here for SSE2 and AVX2), which skip eight
// zeros at a time.
#include "encode/quantiser.h"

#include "encode/quantiser_kernels.h"
#include "platform/vector_ops.h"

namespace morvel::encode {

namespace {

#define MORVEL_KERNELS_FILE "encode/quantiser_kernels.inc"
#include "platform/kernels_per_set.inc"

// The scan's arrays hold room for every coefficient and a vector more.
void start(int32_t count, BandScan &out, bool room) {
    out.count = count;
    out.kept = 0;
    out.energy = 0.0;
    const size_t n = room ? static_cast<size_t>(count) + kScanSums : 0;
    if (out.value.size() < n) {
        out.position.resize(n);
        out.value.resize(n);
        out.magnitude.resize(n);
    }
}

}  // namespace

QuantiserKernels quantiser_kernels_for(SimdLevel level) {
    return level == SimdLevel::kAvx2 ? avx2::kKernels : sse2::kKernels;
}

void scan_band(const QuantiserKernels &kernels, const float *coefficients, int32_t count, uint16_t width_q8,
               float rounding, BandScan &out) {
    start(count, out, width_q8 != 0);
    if (width_q8 == 0) return;
    kernels.scan(coefficients, count, 256.0f / static_cast<float>(width_q8), rounding, out);
}

void scan_band(const float *coefficients, int32_t count, uint16_t width_q8, float rounding, BandScan &out) {
    scan_band(quantiser_kernels(), coefficients, count, width_q8, rounding, out);
}

}  // namespace morvel::encode
