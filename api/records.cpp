// How long a block header is: the exported readers take none, so a caller
// must know it before handing them the bytes.
#include "libmorvel.h"
#include "recording/header_form.h"

namespace {

// The form rule reads bytes 13, 24 and 25.
constexpr size_t kFormBytes = morvel::FORM_4_MARKER_OFFSET + 2;

}  // namespace

extern "C" {

MORVEL_API morvel_status morvel_block_header_extent(const uint8_t *header, size_t available,
                                                    morvel_block_extent *extent) {
    if (header == nullptr || extent == nullptr) return MORVEL_ERROR_NULL_POINTER;
    *extent = {-1, 0, kFormBytes};
    if (available < kFormBytes) return MORVEL_ERROR_BUFFER_TOO_SMALL;
    const morvel::HeaderForm form = morvel::header_form(header);
    extent->form = static_cast<int32_t>(form);
    // Every field that read_block_info reads lies before the entry count;
    // the entries end the header.
    const morvel::FieldEntryList &list = morvel::field_entry_list(form);
    const size_t count_offset = static_cast<size_t>(list.count_offset);
    if (available <= count_offset) {
        extent->length = count_offset + 1;
        return MORVEL_ERROR_BUFFER_TOO_SMALL;
    }
    extent->entry_count = header[count_offset];
    extent->length = static_cast<size_t>(list.first_entry_offset) + extent->entry_count * static_cast<size_t>(list.entry_size);
    return available < extent->length ? MORVEL_ERROR_BUFFER_TOO_SMALL : MORVEL_OK;
}

}  // extern "C"
