// The field decoding loop: the field header, then each band of DECODE_ORDER
// skipped, zeroed, or decoded, scaled and placed.
#include "fielddecode/field_loop.h"

#include "fielddecode/bit_reader.h"
#include "fielddecode/coefficients.h"
#include "fielddecode/field.h"
#include "fielddecode/headers.h"
#include "fielddecode/huffman.h"
#include "format/layout.h"

namespace morvel {

FieldResult decode_field(const FieldDecoding &field, const CoefficientPlanes &planes) {
    BitReader &reader = field.reader;
    const int32_t omitted_levels = field.omitted_levels;
    if (!read_field_header(reader, field.header)) return {false, 0, -1};
    int32_t truncated = -1;
    for (int32_t p = 0; p < kBandCount; ++p) {
        const SubbandDescriptor &band = field.layout.bands[DECODE_ORDER[p]];
        BandHeader header;
        const int32_t code = read_band_header(reader, header);
        if (code != BAND_HEADER_OK) return {false, code, p, truncated};
        // After the last band nothing is skipped: what follows it is not read.
        const bool last = p == kBandCount - 1;
        if (band.level < omitted_levels) {
            if (!last) skip_to_delimiter(reader);
        } else if (header.absent) {
            zero_band(band, planes);
            if (!last) skip_to_delimiter(reader);
        } else {
            select_huffman_table(field.huffman, header.coding_mode, band.component);
            reader.overrun = false;
            decode_band_coefficients(reader, *field.huffman.current, header.coding_mode, field.coefficients,
                                     band.width * band.height);
            if (reader.overrun && truncated < 0) truncated = p;
            scale_and_place_band(band, header.bin_width, field.coefficients, planes);
        }
    }
    return {true, BAND_HEADER_OK, -1, truncated};
}

}  // namespace morvel
