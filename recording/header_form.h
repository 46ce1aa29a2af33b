// The header form of a block header: which of the five layouts its bytes
// follow, from the version byte and the form-4 marker.
#pragma once

#include <cstdint>

namespace morvel {

enum class HeaderForm : uint8_t { form_0, form_1, form_2, form_3, form_4 };

inline constexpr int VERSION_OFFSET = 13;
// Form 4 is recognised by two fixed bytes that lie where the other forms keep
// a mask: a header of another form whose mask there holds 0x2440 reads as form 4.
inline constexpr int FORM_4_MARKER_OFFSET = 24;
inline constexpr uint8_t FORM_4_MARKER[2] = {0x24, 0x40};

// The form the version byte alone gives: its upper nibble 1, 2 or 3 selects
// forms 1 to 3, any other nibble form 0.
HeaderForm header_form_of_version(uint8_t version);

// The form of a block header: the version byte's form, unless the header
// carries the form-4 marker. Reads bytes 13, 24 and 25.
HeaderForm header_form(const uint8_t *header);

// Where a form keeps its entry count and its field entries, which end the
// header: a header of count entries is first_entry_offset + count *
// entry_size bytes long.
struct FieldEntryList {
    int count_offset;
    int first_entry_offset;
    int entry_size;
};

// Indexed by HeaderForm.
inline constexpr FieldEntryList kFieldEntryLists[] = {
    {284, 287, 5},  // form 0
    {284, 287, 5},  // form 1
    {33, 64, 6},    // form 2
    {33, 36, 4},    // form 3
    {409, 412, 6},  // form 4
};

constexpr const FieldEntryList &field_entry_list(HeaderForm form) { return kFieldEntryLists[static_cast<int>(form)]; }

}  // namespace morvel
