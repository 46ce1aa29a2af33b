// Field entry lists of block headers in every form read into the four
// parallel arrays, checked against the entry layouts written down here.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "tests/support/module.h"
#include "tests/support/record_bytes.h"

namespace {

using morvel::test::be16_at;
using morvel::test::Bits;
using morvel::test::bits_at;
using morvel::test::byte_at;

// Where a form keeps its list, and each output's bits within one entry: the
// parts are or-ed together, no part at all means 0.
struct EntryLayout {
    // Positions count from the start of the header, and size is the distance in bytes from one
    // entry to the next. The Bits below count from the start of an entry instead.
    int count_at, first_at, size;
    std::vector<Bits> offset_low, offset_high, field_code, flag_byte;
};

// The layouts are static, so the returned reference stays valid after the call. The form is the
// one the reader is expected to choose, not one worked out from the header.
const EntryLayout &layout_of(int form) {
    // The code is the low half of byte 4 while the flag is that whole byte, so the code's bits
    // appear in both outputs.
    static const EntryLayout forms_0_and_1{
        284, 287, 5, {be16_at(2)}, {be16_at(0)}, {bits_at(4, 0, 4)}, {byte_at(4)}};
    // The fourth argument of bits_at shifts the bits up: the low half of byte 2 becomes bits 8 to
    // 11 and byte 3 fills bits 0 to 7, a 12-bit low offset.
    static const EntryLayout form_2{
        33, 64, 6, {bits_at(2, 0, 4, 8), byte_at(3)}, {be16_at(0)}, {byte_at(5)}, {byte_at(2)}};
    static const EntryLayout form_3{33, 36, 4, {bits_at(0, 0, 4, 8), byte_at(1)}, {}, {bits_at(3, 0, 4)}, {byte_at(0)}};
    static const EntryLayout form_4{409,
                                    412,
                                    6,
                                    {bits_at(2, 0, 4, 8), byte_at(3)},
                                    {be16_at(0)},
                                    {bits_at(5, 2, 6)},
                                    {bits_at(2, 4, 4, 4), bits_at(5, 0, 2)}};
    switch (form) {
        case 2: return form_2;
        case 3: return form_3;
        case 4: return form_4;
        default: return forms_0_and_1;
    }
}

// The parts of one output must not overlap after shifting, since or-ing would merge them. For
// bytes 0xAF, 0x56 the form 4 low offset is 0xF00 | 0x56 = 0xF56. An empty list leaves the
// starting 0.
uint32_t read_parts(const uint8_t *entry, const std::vector<Bits> &parts) {
    uint32_t value = 0;
    for (const Bits &part : parts) value |= morvel::test::read_bits(entry, part);
    return value;
}

// The four arrays of one call, pre-filled with noise past any count.
struct FieldArrays {
    std::vector<uint32_t> offset_low, offset_high;
    std::vector<uint8_t> field_code, flag_byte;

    // The count is one byte, so 255 entries is the most a header can announce, and at least one
    // element of each array stays noise.
    explicit FieldArrays(std::mt19937 &rng) : offset_low(256), offset_high(256) {
        for (uint32_t &v : offset_low) v = static_cast<uint32_t>(rng());
        for (uint32_t &v : offset_high) v = static_cast<uint32_t>(rng());
        field_code = morvel::test::random_bytes(rng, 256);
        flag_byte = morvel::test::random_bytes(rng, 256);
    }

    void read(const uint8_t *header) {
        // The reader takes field_code before offset_high, unlike the order of the members above.
        // The two differ in element width, so the order of these arguments matters.
        EXPECT_EQ(MORVEL_EXPORTED(get_field_offsets)(header, offset_low.data(), field_code.data(),
                                                     offset_high.data(), flag_byte.data()),
                  0);
    }

    // This compares all 256 elements of each array, so a write past the count makes the arrays
    // differ as surely as a wrong entry does.
    bool operator==(const FieldArrays &) const = default;
};

// Reads a header of the given form with `count` entries from a buffer that
// ends with its last entry, and compares with the table's reading.
void expect_entries_as_table_says(std::vector<uint8_t> header, int form, int count, std::mt19937 &rng) {
    const EntryLayout &layout = layout_of(form);
    // The count must lie in 0 to 255 to survive the cast, and the header must already reach past
    // count_at.
    header[layout.count_at] = static_cast<uint8_t>(count);
    // This cuts a longer header and extends a shorter one with zeros. Seven entries of form 3 give
    // 36 + 7 * 4 = 64 bytes; a count of 0 ends the buffer right where the list would start.
    header.resize(layout.first_at + count * layout.size);
    const FieldArrays prefill(rng);
    FieldArrays expected = prefill;
    for (int i = 0; i < count; ++i) {
        const uint8_t *entry = header.data() + layout.first_at + i * layout.size;
        expected.offset_low[i] = read_parts(entry, layout.offset_low);
        expected.offset_high[i] = read_parts(entry, layout.offset_high);
        expected.field_code[i] = static_cast<uint8_t>(read_parts(entry, layout.field_code));
        expected.flag_byte[i] = static_cast<uint8_t>(read_parts(entry, layout.flag_byte));
    }
    FieldArrays out = prefill;
    out.read(header.data());
    EXPECT_TRUE(out == expected) << "form " << form << ", " << count << " entries";
}

TEST(GetFieldOffsets, RandomEntryListsOfEveryFormGiveTheTabledArrays) {
    std::mt19937 rng(0x4F464653);
    for (int form = 0; form <= 4; ++form) {
        // These are the empty list, the shortest ones and the largest count the byte can hold.
        for (int count : {0, 1, 2, 255}) expect_entries_as_table_says(morvel::test::random_block_header(rng, form), form, count, rng);
        for (int i = 0; i < 100; ++i)
            expect_entries_as_table_says(morvel::test::random_block_header(rng, form), form,
                                         static_cast<int>(rng() % 256), rng);
        if (HasFailure()) return;
    }
}

TEST(GetFieldOffsets, FormThreeHasNoHighOffset) {
    std::vector<uint8_t> header(36 + 3 * 4, 0xFF);
    header[13] = 50;
    // Byte 24 must differ from 0x24, or version 50 might not be what decides the form.
    header[24] = 0;
    header[33] = 3;
    std::mt19937 rng(3);
    FieldArrays out(rng);
    out.read(header.data());
    for (int i = 0; i < 3; ++i) {
        // The arrays began as noise, so this zero has to be written by the reader although the
        // entry has no bits for it.
        EXPECT_EQ(out.offset_high[i], 0u);
        EXPECT_EQ(out.offset_low[i], 0xFFFu);
        EXPECT_EQ(out.field_code[i], 0x0F);
        EXPECT_EQ(out.flag_byte[i], 0xFF);
    }
}

TEST(GetFieldOffsets, FormFourSplitsItsLastEntryByteBetweenCodeAndFlag) {
    std::vector<uint8_t> header(412 + 6, 0);
    header[24] = 0x24;
    header[25] = 0x40;
    header[409] = 1;
    const uint8_t entry[6] = {0x12, 0x34, 0xAF, 0x56, 0xFF, 0xFF};
    std::memcpy(header.data() + 412, entry, 6);
    std::mt19937 rng(4);
    FieldArrays out(rng);
    out.read(header.data());
    // The last byte, 0xFF, gives its upper six bits to the code, 0xFF >> 2 = 63, and its lower two
    // to the flag. The flag's other half is the high half of 0xAF: 0xA0 | 3 = 0xA3.
    EXPECT_EQ(out.field_code[0], 63);
    EXPECT_EQ(out.flag_byte[0], 0xA3);  // bits 3 and 2 clear
    EXPECT_EQ(out.offset_low[0], 0xF56u);
    EXPECT_EQ(out.offset_high[0], 0x1234u);
}

TEST(GetFieldOffsets, MarkerOverVersionReadsTheFormFourList) {
    std::mt19937 rng(5);
    std::vector<uint8_t> header = morvel::test::random_block_header(rng, 4);
    header[13] = 20;
    // The helper takes the header by value, so cutting it to length and writing the count at byte
    // 409 leave this copy whole for the second call.
    expect_entries_as_table_says(header, 4, 7, rng);
    // With the marker broken, version 20 leads to the form 1 list: the count at byte 284 and seven
    // entries of five bytes from byte 287, up to byte 321.
    header[25] = 0x41;
    expect_entries_as_table_says(header, 1, 7, rng);
}

}  // namespace
