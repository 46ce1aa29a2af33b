// How long a block header is: the exported readers take none, so a caller
// must know it before handing them the bytes.
#include "libmorvel.h"
#include "recording/header_form.h"

namespace {

// The form rule reads bytes 13, 24 and 25.
constexpr size_t kFormBytes = morvel::FORM_4_MARKER_OFFSET + 2;

}  // namespace

extern "C" {

MORVEL_API morvel_status morvel_block_header_length(const uint8_t *header, size_t available, int32_t *form,
                                                    size_t *length) {
    if (header == nullptr || form == nullptr || length == nullptr) return MORVEL_ERROR_NULL_POINTER;
    if (available < kFormBytes) {
        *length = kFormBytes;
        return MORVEL_ERROR_BUFFER_TOO_SMALL;
    }
    const morvel::HeaderForm f = morvel::header_form(header);
    *form = static_cast<int32_t>(f);
    // Every field that read_block_info reads lies before the entry count;
    // the entries end the header.
    const morvel::FieldEntryList &list = morvel::field_entry_list(f);
    const size_t count_offset = static_cast<size_t>(list.count_offset);
    if (available <= count_offset) {
        *length = count_offset + 1;
        return MORVEL_ERROR_BUFFER_TOO_SMALL;
    }
    *length = static_cast<size_t>(list.first_entry_offset) + header[count_offset] * static_cast<size_t>(list.entry_size);
    return available < *length ? MORVEL_ERROR_BUFFER_TOO_SMALL : MORVEL_OK;
}

}  // extern "C"
