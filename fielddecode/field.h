// The field decoding loop: field header, the 42 bands in decoding order,
// then the inverse transform.
#pragma once

#include <cstdint>

#include "decode/decoder_state.h"

namespace morvel {

// Where and why a field could not be read.
struct FieldResult {
    bool ok;                // field header and all 42 band headers read
    int32_t code;           // 1 on success; 103, 106 or 108 from a band header; 0 for a bad field header
    int32_t band_position;  // position in DECODE_ORDER of the failing band header; -1 for the field header
};

// Decodes the field at the state's reader into the planes and, on success,
// runs inverse_transform over them. Reads the layout, tables and
// omitted_levels prepared in the state.
FieldResult decode_field(DecoderState &state, const CoefficientPlanes &planes);

}  // namespace morvel
