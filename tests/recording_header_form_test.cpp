// The header-form rule: the version byte's upper nibble, then the form-4
// marker over it.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "recording/header_form.h"

namespace {

using morvel::HeaderForm;

// A version's form is its upper nibble for nibbles 0 to 3, and each later nibble falls back to
// form_0.
TEST(HeaderForm, VersionBytesAtTheRangeBoundariesSelectTheirForms) {
    struct Case {
        uint8_t version;
        HeaderForm form;
    };
    // The pairs straddle each change of nibble: 15 is 0x0F and gives form_0, 16 is 0x10 and gives
    // form_1. 64 is 0x40, yet it expects form_0, so form 4 cannot come from the version byte.
    const Case cases[] = {{0, HeaderForm::form_0},   {15, HeaderForm::form_0}, {16, HeaderForm::form_1},
                          {31, HeaderForm::form_1},  {32, HeaderForm::form_2}, {47, HeaderForm::form_2},
                          {48, HeaderForm::form_3},  {63, HeaderForm::form_3}, {64, HeaderForm::form_0},
                          {127, HeaderForm::form_0}, {255, HeaderForm::form_0}};
    for (const Case &c : cases) {
        EXPECT_EQ(morvel::header_form_of_version(c.version), c.form) << int{c.version};
        // 26 bytes just reach the marker's place at bytes 24 and 25. Zeros there leave the
        // decision to byte 13.
        std::vector<uint8_t> header(26, 0);
        header[13] = c.version;
        EXPECT_EQ(morvel::header_form(header.data()), c.form) << int{c.version};
    }
}

TEST(HeaderForm, MarkerSelectsFormFourWhateverTheVersion) {
    for (int version = 0; version < 256; ++version) {
        std::vector<uint8_t> header(26, 0);
        header[13] = static_cast<uint8_t>(version);
        header[24] = 0x24;
        header[25] = 0x40;
        EXPECT_EQ(morvel::header_form(header.data()), HeaderForm::form_4) << version;
        // The version step alone does not see the marker.
        EXPECT_NE(morvel::header_form_of_version(header[13]), HeaderForm::form_4);
    }
}

TEST(HeaderForm, HalfAMarkerIsNoMarker) {
    struct Case {
        uint8_t byte_24, byte_25;
    };
    // One wrong half at a time, then both halves swapped. Version 20 is 0x14, so the fallback is
    // form_1, which cannot be confused with the form_0 of an all-zero header.
    for (const Case c : {Case{0x24, 0x41}, Case{0x24, 0x00}, Case{0x25, 0x40}, Case{0x40, 0x24}}) {
        std::vector<uint8_t> header(26, 0);
        header[13] = 20;
        header[24] = c.byte_24;
        header[25] = c.byte_25;
        EXPECT_EQ(morvel::header_form(header.data()), HeaderForm::form_1);
    }
}

}  // namespace
