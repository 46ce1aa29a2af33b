// The field decoding loop: field header, the 42 bands in decoding order,
// then the inverse transform.
#pragma once

#include <cstdint>

#include "reconstruct/layout.h"
#include "reconstruct/planes.h"

namespace morvel {

struct DecoderState;

// Entries of the band scratch arrays: more than the largest band holds.
inline constexpr int kBandScratchEntries = 300000;

// The order in which the bands stand in a field: two Y bands, all 28 U and V
// bands, then the other 12 Y bands.
inline constexpr int32_t DECODE_ORDER[kBandCount] = {
    6,  9, 20, 22, 19, 23, 17, 25, 16, 26, 14, 28, 13, 29, 11, 31, 10, 32, 8,  34, 7,
    35, 5, 37, 4,  38, 2,  40, 1,  41, 0,  39, 12, 36, 15, 33, 18, 30, 21, 27, 24, 3,
};

// Where and why a field could not be read.
struct FieldResult {
    bool ok;                // field header and all 42 band headers read
    int32_t code;           // 1 on success; 103, 106 or 108 from a band header; 0 for a bad field header
    int32_t band_position;  // position in DECODE_ORDER of the failing band header; -1 for the field header
                            // and on success
    // The first position whose band data ended before its coefficients did:
    // a symbol needed bits past the delimiter or the end of the words. The
    // format decodes such a band from the bits it supplies instead (ones of
    // the delimiter, zeros past the end) without an error, so the picture is
    // damaged. -1 when every decoded band was whole.
    int32_t truncated_band_position = -1;
};

// Decodes the field at the state's reader into the planes and, on success,
// runs inverse_transform over them. Reads the layout, tables and
// omitted_levels prepared in the state.
FieldResult decode_field(DecoderState &state, const CoefficientPlanes &planes);

// The steps of one band: band_values[k] = coefficients[k] * bin_width for the
// band's width x height entries (all +0 for a bin width of 0); the values
// copied row by row into the band's region of its plane; or the region set
// to zero.
void scale_band(const SubbandDescriptor &band, float bin_width, const int16_t *coefficients, float *band_values);
void place_band(const SubbandDescriptor &band, const CoefficientPlanes &planes, const float *band_values);
// scale_band and place_band in one pass, straight into the plane: the same
// values, without the round trip through the band value array.
void scale_and_place_band(const SubbandDescriptor &band, float bin_width, const int16_t *coefficients,
                          const CoefficientPlanes &planes);
void zero_band(const SubbandDescriptor &band, const CoefficientPlanes &planes);

}  // namespace morvel
