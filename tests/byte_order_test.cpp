// Byte order: big-endian loads and stores of one value, word arrays swapped
// or copied, through the module's exports and the kernels of every
// instruction set.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

#include "recording/byte_order_kernels.h"
#include "tests/support/module.h"
#include "tests/support/simd.h"

namespace {

uint32_t native_word(const uint8_t *p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

TEST(FromPpc, ReadsUnsignedSixteenAndThirtyTwoBitValues) {
    const uint8_t half[] = {0x80, 0x00};
    const uint8_t word[] = {0xFF, 0xFF, 0xFF, 0xFE};
    EXPECT_EQ(MORVEL_EXPORTED(from_ppc)(half, 2), 32768u);
    EXPECT_EQ(static_cast<int32_t>(MORVEL_EXPORTED(from_ppc)(word, 4)), -2);
    // Any size but 4 means 2.
    EXPECT_EQ(MORVEL_EXPORTED(from_ppc)(word, 3), 0xFFFFu);
    EXPECT_EQ(MORVEL_EXPORTED(from_ppc)(word, 0), 0xFFFFu);
}

TEST(ToPpc, WritesFourOrTwoBytesAndReturnsTheValue) {
    struct Case {
        int32_t size;
        std::vector<uint8_t> written;
    };
    const Case cases[] = {{4, {0x12, 0x34, 0x56, 0x78}}, {2, {0x56, 0x78}}, {3, {0x56, 0x78}},
                          {0, {0x56, 0x78}},             {8, {0x56, 0x78}}, {-4, {0x56, 0x78}}};
    for (const Case &c : cases) {
        uint8_t out[6];
        std::memset(out, 0xA5, sizeof out);
        EXPECT_EQ(MORVEL_EXPORTED(to_ppc)(out, 0x12345678u, c.size), 0x12345678u) << c.size;
        EXPECT_EQ(std::vector<uint8_t>(out, out + c.written.size()), c.written) << c.size;
        for (size_t i = c.written.size(); i < sizeof out; ++i) EXPECT_EQ(out[i], 0xA5) << "size " << c.size;
    }
}

TEST(ToPpc, RoundTripsThroughFromPpc) {
    for (uint32_t v : {0u, 1u, 0x7FFFu, 0x8000u, 0xFFFFu, 0x10000u, 0x80000000u, 0xFFFFFFFFu, 0xDEADBEEFu}) {
        uint8_t buf[4];
        MORVEL_EXPORTED(to_ppc)(buf, v, 4);
        EXPECT_EQ(MORVEL_EXPORTED(from_ppc)(buf, 4), v);
        MORVEL_EXPORTED(to_ppc)(buf, v, 2);
        EXPECT_EQ(MORVEL_EXPORTED(from_ppc)(buf, 2), v & 0xFFFF);
    }
}

TEST(SwapWord, ReversesTheBytesOfEachWordAndReturnsTheFirst) {
    const uint8_t src[] = {0x01, 0x02, 0x03, 0x04, 0x0A, 0x0B, 0x0C, 0x0D};
    uint8_t dst[12];
    std::memset(dst, 0xEE, sizeof dst);
    const uint32_t first = MORVEL_EXPORTED(swap_word)(src, dst, 2);
    const uint8_t expected[] = {0x04, 0x03, 0x02, 0x01, 0x0D, 0x0C, 0x0B, 0x0A};
    EXPECT_EQ(0, std::memcmp(dst, expected, 8));
    EXPECT_EQ(dst[8], 0xEE);
    EXPECT_EQ(first, MORVEL_EXPORTED(from_ppc)(src, 4));
    EXPECT_EQ(first, native_word(dst));
}

TEST(SwapWord, CountOfZeroOrLessWritesNothingAndReturnsTheDestinationWord) {
    const uint8_t src[] = {1, 2, 3, 4};
    for (int32_t count : {0, -1, INT32_MIN}) {
        uint8_t dst[4] = {0x11, 0x22, 0x33, 0x44};
        EXPECT_EQ(MORVEL_EXPORTED(swap_word)(src, dst, count), native_word(dst));
        EXPECT_EQ(dst[0], 0x11);
        EXPECT_EQ(dst[3], 0x44);
    }
}

// The swap reads every word before it writes what could overwrite it, so a
// buffer converted in place, or overlapping at any byte distance, comes out
// as if source and destination had been separate.
TEST(SwapWord, OverlappingBuffersGiveTheSeparateBufferResult) {
    std::vector<uint8_t> original(64);
    std::iota(original.begin(), original.end(), uint8_t{1});
    const int32_t words = 10;
    for (int shift = -9; shift <= 9; ++shift) {
        std::vector<uint8_t> expected(40);
        MORVEL_EXPORTED(swap_word)(original.data() + 12, expected.data(), words);
        std::vector<uint8_t> buf = original;
        MORVEL_EXPORTED(swap_word)(buf.data() + 12, buf.data() + 12 + shift, words);
        EXPECT_EQ(0, std::memcmp(buf.data() + 12 + shift, expected.data(), 40)) << "shift " << shift;
    }
}

// Counts that fill the vectors and leave every remainder, overlaps of every
// byte distance across more than a vector, for the swap and the plain copy
// (both our own vectors, in the direction the overlap allows), through the
// exports and through the kernels of every instruction set and the plain
// ones: each destination word holds its source word, reversed or as it was,
// as the source held it before the call, and no byte outside the destination
// moves.
TEST(SwapWord, EveryCountAndOverlapMatchesWordByWordReversal) {
    using Call = std::function<void(const void *, void *, int32_t)>;
    struct Case {
        std::string call;
        Call fn;
        bool reversed;
    };
    std::vector<Case> calls = {
        {"swap_word", [](const void *s, void *d, int32_t n) { MORVEL_EXPORTED(swap_word)(s, d, n); }, true},
        {"copy_word", [](const void *s, void *d, int32_t n) { MORVEL_EXPORTED(copy_word)(s, d, n); }, false},
    };
    const auto add_kernels = [&](const std::string &name, const morvel::ByteOrderKernels &k) {
        const auto call = [](auto move) {
            return [move](const void *s, void *d, int32_t n) {
                move(static_cast<const uint8_t *>(s), static_cast<uint8_t *>(d), static_cast<size_t>(n));
            };
        };
        calls.push_back({name + " reverse_words", call(k.reverse_words), true});
        calls.push_back({name + " copy_words", call(k.copy_words), false});
    };
    for (const morvel::SimdLevel level : morvel::test::supported_levels())
        add_kernels(morvel::simd_name(level), morvel::byte_order_kernels_for(level));
    add_kernels("plain", morvel::byte_order_kernels_ref());
    std::vector<uint8_t> original(4 * 80 + 96);
    uint32_t x = 7;
    for (uint8_t &b : original) b = static_cast<uint8_t>((x = x * 1664525u + 1013904223u) >> 24);
    for (const Case &c : calls) {
        for (int32_t words = 0; words <= 70; ++words) {
            for (int shift = -40; shift <= 40; ++shift) {
                std::vector<uint8_t> expected = original;
                for (int32_t i = 0; i < 4 * words; ++i)
                    expected[48 + shift + i] = original[48 + (i / 4) * 4 + (c.reversed ? 3 - i % 4 : i % 4)];
                std::vector<uint8_t> buf = original;
                c.fn(buf.data() + 48, buf.data() + 48 + shift, words);
                ASSERT_EQ(buf, expected) << c.call << " words " << words << " shift " << shift;
            }
        }
    }
}

TEST(CopyWord, CopiesWordsUnchangedWhateverTheOverlap) {
    std::vector<uint8_t> original(64);
    std::iota(original.begin(), original.end(), uint8_t{100});
    for (int shift : {-8, -3, 0, 3, 8}) {
        std::vector<uint8_t> buf = original;
        EXPECT_EQ(MORVEL_EXPORTED(copy_word)(buf.data() + 16, buf.data() + 16 + shift, 6), 0);
        EXPECT_EQ(0, std::memcmp(buf.data() + 16 + shift, original.data() + 16, 24)) << "shift " << shift;
    }
    uint8_t dst[4] = {9, 9, 9, 9};
    EXPECT_EQ(MORVEL_EXPORTED(copy_word)(original.data(), dst, 0), 0);
    EXPECT_EQ(dst[0], 9);
}

}  // namespace
