// The length of a block header, which the exported readers never check: by
// its form, its entry count and the entries, and what it says when the bytes
// at hand hold less.
#include <gtest/gtest.h>

#include <vector>

#include "libmorvel.h"

namespace {

// A header of the form given by its version byte (or the form-4 marker) with
// `entries` field entries counted at count_offset.
std::vector<uint8_t> header(uint8_t version, bool form_4, size_t count_offset, uint8_t entries) {
    std::vector<uint8_t> h(2000, 0);
    h[13] = version;
    if (form_4) {
        h[24] = 0x24;
        h[25] = 0x40;
    }
    h[count_offset] = entries;
    return h;
}

TEST(ApiRecords, BlockHeaderExtentByFormAndEntries) {
    struct Case {
        uint8_t version;
        bool form_4;
        size_t count_offset;
        uint8_t entries;
        int32_t form;
        size_t length;
    } cases[] = {
        {0x00, false, 284, 0, 0, 287},       {0x05, false, 284, 255, 0, 287 + 5 * 255},
        {0x10, false, 284, 3, 1, 287 + 15},  {0x20, false, 33, 2, 2, 64 + 12},
        {0x30, false, 33, 0, 3, 36},         {0x3F, false, 33, 9, 3, 36 + 36},
        {0x30, true, 409, 1, 4, 412 + 6},    {0x40, false, 284, 1, 0, 292},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "version " << int{c.version} << " entries " << int{c.entries});
        const std::vector<uint8_t> h = header(c.version, c.form_4, c.count_offset, c.entries);
        morvel_block_extent e;
        EXPECT_EQ(morvel_block_header_extent(h.data(), c.length, &e), MORVEL_OK);
        EXPECT_EQ(e.form, c.form);
        EXPECT_EQ(e.entry_count, c.entries);
        EXPECT_EQ(e.length, c.length);
        // One byte short: too small, and the same length needed.
        EXPECT_EQ(morvel_block_header_extent(h.data(), c.length - 1, &e), MORVEL_ERROR_BUFFER_TOO_SMALL);
        EXPECT_EQ(e.length, c.length);
        // Without the count: the bytes up to it are needed first.
        EXPECT_EQ(morvel_block_header_extent(h.data(), c.count_offset, &e), MORVEL_ERROR_BUFFER_TOO_SMALL);
        EXPECT_EQ(e.form, c.form);
        EXPECT_EQ(e.length, c.count_offset + 1);
    }
    const std::vector<uint8_t> h = header(0, false, 284, 0);
    morvel_block_extent e;
    EXPECT_EQ(morvel_block_header_extent(h.data(), 25, &e), MORVEL_ERROR_BUFFER_TOO_SMALL);
    EXPECT_EQ(e.form, -1);
    EXPECT_EQ(e.length, 26u);  // the form is told by bytes 13, 24 and 25
    EXPECT_EQ(morvel_block_header_extent(nullptr, 2000, &e), MORVEL_ERROR_NULL_POINTER);
    EXPECT_EQ(morvel_block_header_extent(h.data(), 2000, nullptr), MORVEL_ERROR_NULL_POINTER);
}

}  // namespace
