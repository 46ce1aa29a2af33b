// The decode exports of the real module, called as a host calls them. Every
// test sets the output depth itself: the module's state is shared by all
// tests of the binary.
#include <gtest/gtest.h>

#include <vector>

#include "morvel.h"
#include "reconstruct/bitmap.h"
#include "tests/support/bitmaps.h"
#include "tests/support/fields.h"
#include "tests/support/module.h"

namespace {

using morvel::PixelBgr;
using morvel::test::constant_field;

// Buffers start out filled with this byte, so a byte the decoder wrote can be told from one it
// left alone.
constexpr uint8_t kFill = 0xE1;
// Y, U and V of a constant field. The tests repeat these numbers in their convert_pixel calls, so
// change both together.
constexpr int16_t kFirst[3] = {20, 10, -8};
constexpr int16_t kSecond[3] = {-20, 0, 30};

// The exports take the size in bytes, not in words.
uint32_t bytes_of(const std::vector<uint32_t> &words) {
    return static_cast<uint32_t>(4 * words.size());
}

// The expected bitmap when every row has one colour; the row number passed to the callback is
// ignored.
std::vector<uint8_t> uniform(uint32_t width, uint32_t height, uint32_t depth, PixelBgr colour) {
    return morvel::test::expected_bitmap(width, height, depth, kFill, [&](uint32_t) { return colour; });
}

TEST(DecodeExports, AbcdeIs18) {
    EXPECT_EQ(MORVEL_EXPORTED(abcde)(), 18);
}

TEST(DecodeExports, ConvertvbStoresTheDepthByItsRules) {
    const std::vector<uint32_t> words = constant_field(720, 576, kFirst);
    const PixelBgr colour = morvel::convert_pixel(20, 10, -8);
    const struct {
        // Only the low byte counts, and anything but 16, 24 or 32 becomes 24. 0x220 shows the
        // first rule: its low byte is 0x20, so 32 is stored, though the whole value is no valid
        // depth.
        uint32_t depth, written;
    } cases[] = {{8, 24}, {0, 24}, {0x118, 24}, {32, 32}, {16, 16}, {24, 24}, {0x220, 32}};
    for (const auto &c : cases) {
        // Type 4 gives 45 x 36 pixels, at most 45 * 36 * 4 = 6480 bytes, so 8192 leaves room after
        // the picture. The expected bitmap is padded with the fill to the same length, and the
        // comparison also catches writes past the end.
        std::vector<uint8_t> bits(8192, kFill);
        ASSERT_EQ(MORVEL_EXPORTED(convertvb)(words.data(), bits.data(), bytes_of(words), 4, c.depth), 0);
        std::vector<uint8_t> expected = uniform(45, 36, c.written, colour);
        expected.resize(bits.size(), kFill);
        EXPECT_TRUE(bits == expected) << "depth " << std::hex << c.depth;
        // convert keeps the depth convertvb stored.
        std::vector<uint8_t> again(8192, kFill);
        ASSERT_EQ(MORVEL_EXPORTED(convert)(words.data(), again.data(), bytes_of(words), 4), 0);
        EXPECT_TRUE(again == expected) << "depth " << std::hex << c.depth;
    }
}

TEST(DecodeExports, FullFrameOfTwoFields) {
    const std::vector<uint32_t> words =
        morvel::test::concat(constant_field(720, 576, kFirst), constant_field(720, 576, kSecond));
    const PixelBgr first = morvel::convert_pixel(20, 10, -8), second = morvel::convert_pixel(-20, 0, 30);
    std::vector<uint8_t> bits(morvel::test::bitmap_bytes(720, 576, 24), kFill);
    ASSERT_EQ(MORVEL_EXPORTED(convertvb)(words.data(), bits.data(), bytes_of(words), 0, 24), 0);
    // Rows count from the top: the first field gives rows 1, 3, 5 and so on, the second gives rows
    // 0, 2, 4.
    EXPECT_TRUE(bits ==
                morvel::test::expected_bitmap(720, 576, 24, kFill, [&](uint32_t r) { return r % 2 ? first : second; }));
}

TEST(DecodeExports, PrepareOnlyAndUnusableFieldsReturn0AndWriteNothing) {
    std::vector<uint32_t> words = constant_field(720, 486, kFirst);
    std::vector<uint8_t> bits(morvel::test::bitmap_bytes(720, 486, 32), kFill);
    // Bit 31 of the type asks for preparation only. These two calls come before the field is
    // damaged, so it is that bit, not a bad field, that keeps the bitmap unwritten.
    EXPECT_EQ(MORVEL_EXPORTED(convertvb)(words.data(), bits.data(), bytes_of(words), 0x8000000Bu, 32), 0);
    EXPECT_EQ(MORVEL_EXPORTED(convert)(words.data(), bits.data(), bytes_of(words), 0x80000000u), 0);
    words[1] |= 1u << 16;  // bad field code
    EXPECT_EQ(MORVEL_EXPORTED(convertvb)(words.data(), bits.data(), bytes_of(words), 11, 32), 0);
    EXPECT_EQ(MORVEL_EXPORTED(convert)(words.data(), bits.data(), 0, 10), 0);
    // The result is 0 for decoded and failed fields alike, so the fill is the real evidence. The
    // buffer is not refilled between the four calls, and a write by any of them would show here.
    for (uint8_t b : bits) ASSERT_EQ(b, kFill);
}

TEST(DecodeExports, OnlyTheLowByteOfTheTypeSelectsTheSize) {
    const std::vector<uint32_t> words = constant_field(720, 486, kFirst);
    const PixelBgr colour = morvel::convert_pixel(20, 10, -8);
    std::vector<uint8_t> bits(8192, kFill);
    // The low byte 0x0E is type 14: 720 / 16 = 45 wide, and 486 / 16 rounded up to 31 high. Bit 31
    // stays clear in the other bytes, as setting it would ask for preparation only.
    ASSERT_EQ(MORVEL_EXPORTED(convertvb)(words.data(), bits.data(), bytes_of(words), 0x7FABCD0Eu, 16), 0);
    std::vector<uint8_t> expected = uniform(45, 31, 16, colour);
    expected.resize(bits.size(), kFill);
    EXPECT_TRUE(bits == expected);
}

}  // namespace
