// The list of field entries at the end of a block header, read into the
// caller's four parallel arrays.
#include "morvel.h"
#include "recording/byte_order.h"
#include "recording/header_form.h"

namespace morvel {
namespace {

struct FieldEntry {
    uint32_t offset_low;
    uint32_t offset_high;
    uint8_t field_code;
    uint8_t flag_byte;
};

// The 12-bit offset_low of forms 2 to 4: a nibble, then a whole byte.
uint32_t load_offset_low_12(const uint8_t *entry) { return (uint32_t{entry[0] & 0x0Fu} << 8) | entry[1]; }

FieldEntry read_field_entry(HeaderForm form, const uint8_t *entry) {
    switch (form) {
        case HeaderForm::form_0:
        case HeaderForm::form_1:
            return {load_be16(entry + 2), load_be16(entry), static_cast<uint8_t>(entry[4] & 0x0F), entry[4]};
        case HeaderForm::form_2: return {load_offset_low_12(entry + 2), load_be16(entry), entry[5], entry[2]};
        case HeaderForm::form_3:
            return {load_offset_low_12(entry), 0, static_cast<uint8_t>(entry[3] & 0x0F), entry[0]};
        case HeaderForm::form_4:
            // Byte 5 shares its low bits with the flag byte, whose bits 3 and 2 stay clear.
            return {load_offset_low_12(entry + 2), load_be16(entry), static_cast<uint8_t>(entry[5] >> 2),
                    static_cast<uint8_t>((entry[2] & 0xF0) | (entry[5] & 0x03))};
    }
    return {};
}

}  // namespace
}  // namespace morvel

extern "C" {

MORVEL_EXPORT int32_t MORVEL_STDCALL get_field_offsets(const uint8_t *header, uint32_t *offset_low, uint8_t *field_code,
                                                       uint32_t *offset_high, uint8_t *flag_byte) {
    using namespace morvel;
    const HeaderForm form = header_form(header);
    const FieldEntryList &list = field_entry_list(form);
    const int count = header[list.count_offset];
    const uint8_t *entry = header + list.first_entry_offset;
    for (int i = 0; i < count; ++i, entry += list.entry_size) {
        const FieldEntry e = read_field_entry(form, entry);
        store_native32(offset_low + i, e.offset_low);
        store_native32(offset_high + i, e.offset_high);
        field_code[i] = e.field_code;
        flag_byte[i] = e.flag_byte;
    }
    return 0;
}

}  // extern "C"
