// How long a block header is (the exported readers take none, so a caller
// must know it before handing them the bytes), and the records' fields as the
// front ends show them.
#include "api/records.h"

#include "recording/header_form.h"

namespace morvel::api {
namespace {

// The form rule reads bytes 13, 24 and 25.
constexpr size_t FORM_BYTES = FORM_4_MARKER_OFFSET + 2;

// Goes as far as the available bytes allow. When they run out, extent.length says how many are
// needed for the next step: first enough to tell the form, then up to the entry count, then the
// whole header. A caller may thus have to come back with more bytes twice before it succeeds.
morvel_status block_header_extent(const uint8_t *header, size_t available, morvel_block_extent &extent) {
    // Form -1 means not known yet, which block_header_name tests for.
    extent = {-1, 0, FORM_BYTES};
    if (available < FORM_BYTES) return MORVEL_ERROR_BUFFER_TOO_SMALL;
    const HeaderForm form = header_form(header);
    extent.form = static_cast<int32_t>(form);
    // Every field that read_block_info reads lies before the entry count;
    // the entries end the header.
    const FieldEntryList &list = field_entry_list(form);
    const size_t count_offset = static_cast<size_t>(list.count_offset);
    // The count is the byte at count_offset itself, so one byte more than the offset must be
    // there.
    if (available <= count_offset) {
        extent.length = count_offset + 1;
        return MORVEL_ERROR_BUFFER_TOO_SMALL;
    }
    // A single byte, so a header has at most 255 entries.
    extent.entry_count = header[count_offset];
    extent.length = static_cast<size_t>(list.first_entry_offset) + extent.entry_count * static_cast<size_t>(list.entry_size);
    return available < extent.length ? MORVEL_ERROR_BUFFER_TOO_SMALL : MORVEL_OK;
}

}  // namespace

// For example "a block header at offset 512 needs 26 bytes"; block_header_name supplies such a
// `what`.
std::string record_shortage(const std::string &what, uint64_t offset, size_t needed) {
    return what + " at offset " + std::to_string(offset) + " needs " + std::to_string(needed) + " bytes";
}

std::string records_name(size_t count, const char *kind) {
    return std::to_string(count) + " " + kind + " records";
}

RecordFields wavelet_header_fields(const WaveletHeaderInfo &h) {
    RecordFields f;
    f.add("marker_is_a", h.marker_is_a != 0, FieldKind::flag);
    f.add("value_a", h.value_a);
    f.add("value_b", h.value_b);
    f.add("value_c", h.value_c);
    f.add("value_d", h.value_d);
    return f;
}

// On failure only out.extent is set, which is enough to report the shortage; the other members
// keep their old values. The extent must be checked first, since the two readers below are given
// no length.
morvel_status read_block_header(const uint8_t *header, size_t available, BlockHeader &out) {
    const morvel_status status = block_header_extent(header, available, out.extent);
    if (status != MORVEL_OK) return status;
    out.version = header[VERSION_OFFSET];
    // Cleared first, so that a member the reader does not set for some form shows as 0.
    out.info = {};
    read_block_info(header, &out.info);
    get_field_offsets(header, out.offset_low, out.field_code, out.offset_high, out.flag_byte);
    return MORVEL_OK;
}

// Says as much as block_header_extent could learn: nothing, the form, or the form and the entry
// count. `available` must be the value given there, because an entry_count of 0 may also mean that
// the count was not reached.
std::string block_header_name(const morvel_block_extent &extent, size_t available) {
    if (extent.form < 0) return "a block header";
    const std::string name = "a form-" + std::to_string(extent.form) + " block header";
    const FieldEntryList &list = field_entry_list(static_cast<HeaderForm>(extent.form));
    if (available <= static_cast<size_t>(list.count_offset)) return name;
    return name + " with " + std::to_string(extent.entry_count) + " field entries";
}

RecordFields block_header_fields(const BlockHeader &h) {
    const BlockInfo &i = h.info;
    // Compares forms as numbers: false for form 2, true from form 3 on. Despite the name it is not
    // applied to mask_5, which is added like masks 1 and 2.
    const bool masks_3_to_7 = h.extent.form >= static_cast<int32_t>(HeaderForm::form_3);
    RecordFields f;
    f.add("form", h.extent.form);
    f.add("version", h.version);
    f.add("length", static_cast<int64_t>(h.extent.length));
    f.add("word_0", i.word_0);
    f.add("word_1", i.word_1);
    f.add("word_2", i.word_2);
    f.add("mask_1", i.mask_1, FieldKind::bits);
    f.add("mask_2", i.mask_2, FieldKind::bits);
    f.add("mask_5", i.mask_5, FieldKind::bits);
    f.add("mask_3", i.mask_3, FieldKind::bits, masks_3_to_7);
    f.add("mask_4", i.mask_4, FieldKind::bits, masks_3_to_7);
    f.add("mask_6", i.mask_6, FieldKind::bits, masks_3_to_7);
    f.add("mask_7", i.mask_7, FieldKind::bits, masks_3_to_7);
    f.add("form_code", i.form_code);
    f.add("state_bits", i.state_bits);
    f.add("number_a", i.number_a);
    f.add("number_b", i.number_b);
    f.add("flag", i.flag);
    return f;
}

// `entry` is not checked here; it must be below h.extent.entry_count, as only those entries were
// in the header.
RecordFields field_entry_fields(const BlockHeader &h, uint32_t entry) {
    RecordFields f;
    f.add("offset_high", h.offset_high[entry]);
    f.add("offset_low", h.offset_low[entry]);
    f.add("field_code", h.field_code[entry]);
    f.add("flag_byte", h.flag_byte[entry], FieldKind::bits);
    return f;
}

// With no records there is no version byte to read, hence -1. Otherwise the first record's version
// decides for all of them.
int32_t mini_header_form(const uint8_t *records, size_t count) {
    return count == 0 ? -1 : static_cast<int32_t>(header_form_of_version(records[VERSION_OFFSET]));
}

// `form` is what mini_header_form returns for the run of records. Only form 2 changes anything, by
// the last argument for top_bits; -1 is treated like the other forms.
RecordFields mini_header_fields(const MiniHeaderInfo &m, int32_t form) {
    RecordFields f;
    f.add("word_0", m.word_0, FieldKind::bits);
    f.add("word_1", m.word_1, FieldKind::bits);
    f.add("word_2", m.word_2, FieldKind::bits);
    f.add("word_3", m.word_3, FieldKind::bits);
    f.add("in_mask_1", m.in_mask_1 != 0, FieldKind::flag);
    f.add("mask_flags", m.mask_flags, FieldKind::bits);
    f.add("top_bits", m.top_bits, FieldKind::bits, form != static_cast<int32_t>(HeaderForm::form_2));
    return f;
}

RecordFields midi_header_fields(const MidiHeaderInfo &m) {
    RecordFields f;
    f.add("start", m.start);
    f.add("first_field", m.first_field);
    f.add("code", m.code);
    f.add("end", m.end);
    f.add("last_field", m.last_field);
    return f;
}

// `last` is kept as a number in the span and turned into a yes or no here, any value but 0
// counting as yes.
RecordFields field_span_fields(const FieldSpan &s) {
    RecordFields f;
    f.add("field_number", s.field_number);
    f.add("start", s.start);
    f.add("end", s.end);
    f.add("code", s.code);
    f.add("last", s.last != 0, FieldKind::flag);
    return f;
}

}  // namespace morvel::api

extern "C" {

// A NULL header is refused even when `available` is 0. After MORVEL_ERROR_BUFFER_TOO_SMALL the
// extent is still filled in, so the caller can read extent->length, fetch that many bytes and call
// again.
MORVEL_API morvel_status morvel_block_header_extent(const uint8_t *header, size_t available,
                                                    morvel_block_extent *extent) {
    if (header == nullptr || extent == nullptr) return MORVEL_ERROR_NULL_POINTER;
    return morvel::api::block_header_extent(header, available, *extent);
}

}  // extern "C"
