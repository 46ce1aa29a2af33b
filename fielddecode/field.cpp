// The steps of one band: scaled and placed into its plane, or zeroed there,
// through the processor's kernels (field_kernels.inc, built here for SSE2 and
// AVX2), a band a call.
#include "fielddecode/field.h"

#include <cstddef>

#include "fielddecode/field_kernels.h"
#include "platform/vector_ops.h"

namespace morvel {
namespace {

#define MORVEL_KERNELS_FILE "fielddecode/field_kernels.inc"
#include "platform/kernels_per_set.inc"

}  // namespace

FieldKernels field_kernels_for(SimdLevel level) {
    return level == SimdLevel::kAvx2 ? avx2::kKernels : sse2::kKernels;
}

void scale_and_place_band(const FieldKernels &kernels, const SubbandDescriptor &band, float bin_width,
                          const int16_t *coefficients, const CoefficientPlanes &planes) {
    // Not coefficient * 0, which would give -0 for the negative ones.
    if (bin_width == 0.0f)
        kernels.zero_rows(band_origin(band, planes), band.width, band.height, band.stride);
    else
        kernels.scale_rows(coefficients, bin_width, band_origin(band, planes), band.width, band.height, band.stride);
}

void zero_band(const FieldKernels &kernels, const SubbandDescriptor &band, const CoefficientPlanes &planes) {
    kernels.zero_rows(band_origin(band, planes), band.width, band.height, band.stride);
}

void scale_and_place_band(const SubbandDescriptor &band, float bin_width, const int16_t *coefficients,
                          const CoefficientPlanes &planes) {
    scale_and_place_band(field_kernels(), band, bin_width, coefficients, planes);
}

void zero_band(const SubbandDescriptor &band, const CoefficientPlanes &planes) {
    zero_band(field_kernels(), band, planes);
}

}  // namespace morvel
