// The field decoding loop: the field header, then each band of DECODE_ORDER
// skipped, zeroed, or decoded, scaled and placed; then the synthesis.
#include "fielddecode/field.h"

#include <cstddef>
#include <cstring>

#include "decode/decoder_state.h"
#include "fielddecode/bit_reader.h"
#include "fielddecode/coefficients.h"
#include "fielddecode/headers.h"
#include "fielddecode/huffman.h"
#include "reconstruct/synthesis.h"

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

FieldResult decode_field(DecoderState &state, const CoefficientPlanes &planes) {
    BitReader &reader = *state.reader;
    if (!read_field_header(reader, state.field_header)) return {false, 0, -1};
    int32_t truncated = -1;
    for (int32_t p = 0; p < kBandCount; ++p) {
        const SubbandDescriptor &band = state.layout.bands[DECODE_ORDER[p]];
        BandHeader header;
        const int32_t code = read_band_header(reader, header);
        if (code != BAND_HEADER_OK) return {false, code, p, truncated};
        // After the last band nothing is skipped: what follows it is not read.
        const bool last = p == kBandCount - 1;
        if (band.level < state.omitted_levels) {
            if (!last) skip_to_delimiter(reader);
        } else if (header.absent) {
            zero_band(band, planes);
            if (!last) skip_to_delimiter(reader);
        } else {
            select_huffman_table(state, header.coding_mode, band.component);
            reader.overrun = false;
            decode_band_coefficients(state, header.coding_mode, state.coefficients, band.width * band.height);
            if (reader.overrun && truncated < 0) truncated = p;
            scale_and_place_band(band, header.bin_width, state.coefficients, planes);
        }
    }
    inverse_transform(state, planes);
    return {true, BAND_HEADER_OK, -1, truncated};
}

}  // namespace morvel
