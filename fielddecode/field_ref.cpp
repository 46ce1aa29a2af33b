// The plain band steps: the band scaled into the band value array, then
// copied row by row into its plane; and the rows entry by entry.
#include <cstddef>
#include <cstring>

#include "fielddecode/field_kernels.h"

namespace morvel {
namespace {

void scale_rows_ref(const int16_t *coefficients, float bin_width, float *origin, int32_t width, int32_t rows,
                    int32_t stride) {
    for (int32_t j = 0; j < rows; ++j)
        for (int32_t i = 0; i < width; ++i)
            origin[static_cast<std::ptrdiff_t>(j) * stride + i] =
                static_cast<float>(coefficients[static_cast<std::ptrdiff_t>(j) * width + i]) * bin_width;
}

void zero_rows_ref(float *origin, int32_t width, int32_t rows, int32_t stride) {
    for (int32_t j = 0; j < rows; ++j)
        for (int32_t i = 0; i < width; ++i) origin[static_cast<std::ptrdiff_t>(j) * stride + i] = 0.0f;
}

}  // namespace

FieldKernels field_kernels_ref() {
    return {scale_rows_ref, zero_rows_ref};
}

void scale_band(const SubbandDescriptor &band, float bin_width, const int16_t *coefficients, float *band_values) {
    const int32_t n = band.width * band.height;
    // Not coefficient * 0, which would give -0 for the negative ones.
    if (bin_width == 0.0f) {
        for (int32_t k = 0; k < n; ++k) band_values[k] = 0.0f;
        return;
    }
    for (int32_t k = 0; k < n; ++k) band_values[k] = static_cast<float>(coefficients[k]) * bin_width;
}

void place_band(const SubbandDescriptor &band, const CoefficientPlanes &planes, const float *band_values) {
    float *row = band_origin(band, planes);
    for (int32_t j = 0; j < band.height; ++j, row += band.stride) {
        std::memcpy(row, band_values + static_cast<std::ptrdiff_t>(j) * band.width, band.width * sizeof(float));
    }
}

}  // namespace morvel
