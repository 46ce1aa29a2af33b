// The stream header of a recording file, read into a WaveletHeaderInfo.
#include "morvel.h"
#include "recording/byte_order.h"

extern "C" {

// Bytes 1 to 3 and 10 and 11 of the info record are the host's: only the
// fields are stored.
MORVEL_EXPORT int32_t MORVEL_STDCALL read_wavelet_header(const uint8_t *header, WaveletHeaderInfo *info) {
    info->marker_is_a = header[4] == 'A' ? 1 : 0;
    info->value_a = morvel::load_be16(header + 8);
    info->value_b = static_cast<uint16_t>(morvel::load_be16(header + 10));
    info->value_c = morvel::load_be32(header + 12);
    info->value_d = morvel::load_be32(header + 16);
    return 0;
}

}  // extern "C"
