// The band steps' kernels: a band's rows scaled into its plane, or zeroed
// there, for each instruction set and as the plain references
// (platform/kernels.h says how the stages' kernels are laid out).
#pragma once

#include <cstddef>
#include <cstdint>

#include "fielddecode/field.h"
#include "platform/kernels.h"

namespace morvel {

// `rows` rows of `width` entries, row j at origin + j * stride: entry i of
// row j set to coefficients[j * width + i] * bin_width in single precision,
// or to +0.
struct FieldKernels {
    void (*scale_rows)(const int16_t *coefficients, float bin_width, float *origin, int32_t width, int32_t rows,
                       int32_t stride);
    void (*zero_rows)(float *origin, int32_t width, int32_t rows, int32_t stride);
};

// The kernels of one instruction set, which the processor must run.
FieldKernels field_kernels_for(SimdLevel level);

// The kernels of this processor, chosen once.
inline const FieldKernels &field_kernels() {
    return processor_kernels<FieldKernels, field_kernels_for>();
}

// The plain rows, entry by entry.
FieldKernels field_kernels_ref();

// The format's two steps of a band, plainly: band_values[k] = coefficients[k]
// * bin_width for the band's width x height entries (all +0 for a bin width
// of 0); then the values copied row by row into the band's region of its
// plane. scale_and_place_band gives the planes they give.
void scale_band(const SubbandDescriptor &band, float bin_width, const int16_t *coefficients, float *band_values);
void place_band(const SubbandDescriptor &band, const CoefficientPlanes &planes, const float *band_values);

// scale_and_place_band and zero_band with the kernels given.
void scale_and_place_band(const FieldKernels &kernels, const SubbandDescriptor &band, float bin_width,
                          const int16_t *coefficients, const CoefficientPlanes &planes);
void zero_band(const FieldKernels &kernels, const SubbandDescriptor &band, const CoefficientPlanes &planes);

// Where the band's entry (0, 0) stands in its plane.
inline float *band_origin(const SubbandDescriptor &band, const CoefficientPlanes &planes) {
    float *plane = band.component == 0 ? planes.y : band.component == 1 ? planes.u : planes.v;
    return plane + static_cast<std::ptrdiff_t>(band.y) * band.stride + band.x;
}

}  // namespace morvel
