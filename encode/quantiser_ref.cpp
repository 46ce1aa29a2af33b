// The plain scan: coefficient by coefficient, its magnitude, its square into
// its partial sum and, where it rounds to a nonzero value, its entry.
#include <algorithm>
#include <cmath>

#include "encode/quantiser_kernels.h"

namespace morvel::encode {

namespace {

// A coefficient whose magnitude rounds to a nonzero value joins the scan.
void keep(float c, float magnitude, int32_t position, float rounding, BandScan &out) {
    const float m = std::min(magnitude + rounding, kLargestValue);
    const int16_t q = static_cast<int16_t>(m);
    out.position[out.kept] = position;
    out.value[out.kept] = c < 0.0f ? static_cast<int16_t>(-q) : q;
    out.magnitude[out.kept] = magnitude;
    ++out.kept;
}

void scan_ref(const float *coefficients, int32_t count, float inverse, float rounding, BandScan &out) {
    double sums[kScanSums] = {};
    finish_scan(coefficients, 0, count, inverse, rounding, sums, out);
}

}  // namespace

void finish_scan(const float *c, int32_t from, int32_t count, float inverse, float rounding, double *sums,
                 BandScan &out) {
    for (int32_t k = from; k < count; ++k) {
        const float m = std::fabs(c[k]) * inverse;
        sums[k % kScanSums] += static_cast<double>(m) * m;
        if (m + rounding >= 1.0f) keep(c[k], m, k, rounding, out);
    }
    out.energy = ((sums[0] + sums[1]) + (sums[2] + sums[3])) + ((sums[4] + sums[5]) + (sums[6] + sums[7]));
}

QuantiserKernels quantiser_kernels_ref() {
    return {scan_ref};
}

}  // namespace morvel::encode
