// The field decoding loop: field header, the 42 bands in decoding order, then
// the inverse transform. It is the one operation below the decode calls that
// strings the stages together, through the records the decoder state
// composes, so it stands with them.
#pragma once

#include <cstdint>

#include "decode/decoder_state.h"
#include "reconstruct/planes.h"

namespace morvel {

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
// runs inverse_transform over them. Reads the layout, the tables and the
// geometry prepared in the state; writes the field header record, the band
// scratch and the synthesis scratch.
FieldResult decode_field(DecoderState &state, const CoefficientPlanes &planes);

}  // namespace morvel
