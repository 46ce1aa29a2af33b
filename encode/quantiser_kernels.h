// The quantiser's kernel: the scan of a band, for each instruction set and as
// the plain reference (platform/kernels.h says how the stages' kernels are
// laid out).
#pragma once

#include <cstdint>

#include "encode/quantiser.h"
#include "platform/kernels.h"

namespace morvel::encode {

// Coefficient k's squared magnitude goes to partial sum k mod kScanSums.
inline constexpr int32_t kScanSums = 8;
inline constexpr float kLargestValue = 32767.0f;

// The scan of `count` coefficients into `out` (emptied, with room for every
// coefficient and a vector more) at 1 / inverse bin widths: what scan_band
// does for a width other than 0.
struct QuantiserKernels {
    void (*scan)(const float *coefficients, int32_t count, float inverse, float rounding, BandScan &out);
};

// The kernels of one instruction set, which the processor must run.
QuantiserKernels quantiser_kernels_for(SimdLevel level);

// The kernels of this processor, chosen once.
inline const QuantiserKernels &quantiser_kernels() {
    return processor_kernels<QuantiserKernels, quantiser_kernels_for>();
}

// The coefficients from `from` on, one by one, into the scan and the partial
// sums, and the scan's energy from those: the plain scan from `from` on, with
// which the kernels finish.
void finish_scan(const float *coefficients, int32_t from, int32_t count, float inverse, float rounding,
                 double *sums, BandScan &out);
QuantiserKernels quantiser_kernels_ref();

// scan_band with the kernels given.
void scan_band(const QuantiserKernels &kernels, const float *coefficients, int32_t count, uint16_t width_q8,
               float rounding, BandScan &out);

}  // namespace morvel::encode
