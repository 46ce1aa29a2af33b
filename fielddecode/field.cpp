// The steps of one band: scaled, placed into its plane, or zeroed there.
#include "fielddecode/field.h"

#include <cstddef>
#include <cstring>

namespace morvel {
namespace {

float *band_origin(const SubbandDescriptor &band, const CoefficientPlanes &planes) {
    float *plane = band.component == 0 ? planes.y : band.component == 1 ? planes.u : planes.v;
    return plane + static_cast<std::ptrdiff_t>(band.y) * band.stride + band.x;
}

}  // namespace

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

void scale_and_place_band(const SubbandDescriptor &band, float bin_width, const int16_t *coefficients,
                          const CoefficientPlanes &planes) {
    if (bin_width == 0.0f) {
        zero_band(band, planes);
        return;
    }
    float *row = band_origin(band, planes);
    for (int32_t j = 0; j < band.height; ++j, row += band.stride) {
        const int16_t *c = coefficients + static_cast<std::ptrdiff_t>(j) * band.width;
        for (int32_t i = 0; i < band.width; ++i) row[i] = static_cast<float>(c[i]) * bin_width;
    }
}

void zero_band(const SubbandDescriptor &band, const CoefficientPlanes &planes) {
    float *row = band_origin(band, planes);
    for (int32_t j = 0; j < band.height; ++j, row += band.stride) {
        for (int32_t i = 0; i < band.width; ++i) row[i] = 0.0f;
    }
}

}  // namespace morvel
