// Field and band header readers.
#include "fielddecode/headers.h"

#include "fielddecode/bit_reader.h"

namespace morvel {

bool read_field_header(BitReader &reader, FieldHeaderRecord &header) {
    if (reader_at_end(reader)) return false;
    if (!expect_delimiter(reader)) return false;
    const uint32_t marker = read_bits(reader, 8);
    if (marker != FIELD_MARKER_AT && marker != FIELD_MARKER_A) return false;
    if (read_bits(reader, 8) != FIELD_CODE) return false;
    // These 16 bits complete the marker word (8 + 8 + 16), so the three header words start on a
    // word boundary.
    const uint32_t value = read_bits(reader, 16);
    if (!read_words(reader, header.header_words, 3)) return false;
    header.header_value = static_cast<uint16_t>(value);
    // A count of zero lets the first band header pass without a delimiter.
    reader.band_count = 0;
    return true;
}

int32_t read_band_header(BitReader &reader, BandHeader &band_header) {
    if (reader_at_end(reader)) return UNEXPECTED_EOF;
    // The band before may have ended inside a word; its leftover bits are not part of this header.
    drop_held_bits(reader);
    // Counted before the checks, so the first call sees 1 and a failed header counts too.
    reader.band_count += 1;
    // The first band follows the field header directly.
    if (reader.band_count > 1 && !expect_delimiter(reader)) return MISSING_DELIMITER;
    const uint32_t code = read_bits(reader, 8);
    switch (code) {
        case BAND_CODE_MODE0:
        case BAND_CODE_MODE0_ALT:
            band_header.coding_mode = 0;
            band_header.absent = false;
            break;
        case BAND_CODE_MODE1:
        case BAND_CODE_MODE1_ALT:
            band_header.coding_mode = 1;
            band_header.absent = false;
            break;
        case BAND_CODE_ABSENT:
            band_header.coding_mode = 0;
            band_header.absent = true;
            break;
        default:
            // The caller's record is left unwritten here.
            return BAD_BLOCK_HEADER;
    }
    // Read for absent bands too. A raw 384 gives 384 / 256 = 1.5; every 16-bit value converts
    // exactly.
    band_header.bin_width = static_cast<float>(read_bits(reader, 16)) * kBinWidthUnit;
    return BAND_HEADER_OK;
}

}  // namespace morvel
