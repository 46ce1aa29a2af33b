// G.711 mu-law through the module's exports: the whole code and sample range
// by its properties, and the worked values that pin the rule down.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "audio/mulaw.h"
#include "tests/support/module.h"

namespace {

// All 256 expansions, indexed by code, so s[0xA0] is the sample of code 0xA0. The conversion count
// is checked with EXPECT because a fatal ASSERT cannot be used in a function that returns a value.
std::vector<int16_t> expand_all_codes() {
    std::vector<uint8_t> codes(256);
    for (int i = 0; i < 256; ++i) codes[i] = static_cast<uint8_t>(i);
    std::vector<int16_t> samples(256);
    EXPECT_EQ(MORVEL_EXPORTED(g711_ulaw2linear)(codes.data(), samples.data(), 256), 0);
    return samples;
}

// Encodes one sample through the exported (group-reversing) encoder.
uint8_t encode(int16_t sample) {
    // The encoder reverses each group of four, so the sample sits last to have its code come out
    // in codes[0]. The other three codes belong to the padding zeros and are dropped.
    const int16_t group[4] = {0, 0, 0, sample};
    uint8_t codes[4];
    // The last argument counts groups of four, not samples: 1 reads four samples and writes four
    // codes.
    MORVEL_EXPORTED(g711_linear2ulaw_swap_word)(codes, group, 1);
    return codes[0];
}

TEST(MuLawExpand, EndpointsAndZeros) {
    const std::vector<int16_t> s = expand_all_codes();
    EXPECT_EQ(s[0x00], -32124);
    EXPECT_EQ(s[0x80], 32124);
    EXPECT_EQ(s[0x7F], 0);
    EXPECT_EQ(s[0xFF], 0);
    EXPECT_EQ(s[0xFE], 8);
    // Worked from the inverted code: 0xA0 becomes 0x5F, segment 5 and step 15, which gives (15 * 8
    // + 132) * 32 - 132 = 7932.
    EXPECT_EQ(s[0xA0], 7932);
}

TEST(MuLawExpand, SignSymmetricMultiplesOfFourMonotoneInEachHalf) {
    const std::vector<int16_t> s = expand_all_codes();
    for (int u = 0; u < 128; ++u) {
        EXPECT_EQ(s[u], -s[u + 128]) << u;
        EXPECT_EQ(s[u] % 4, 0) << u;
        // At u = 0 there is no s[u - 1], and s[u + 127] would be the last code of the negative
        // half, so the order is checked only inside each half.
        if (u > 0) {
            EXPECT_GT(s[u], s[u - 1]) << u;              // 0x00 .. 0x7F rises to 0
            EXPECT_LT(s[u + 128], s[u + 127]) << u;      // 0x80 .. 0xFF falls to 0
        }
    }
}

TEST(MuLawCompress, EveryCodeButNegativeZeroSurvivesExpandThenCompress) {
    const std::vector<int16_t> s = expand_all_codes();
    for (int u = 0; u < 256; ++u) {
        // Codes 0x7F and 0xFF both expand to 0, and a zero sample has no sign to tell them apart.
        // The encoder picks 0xFF.
        const uint8_t expected = u == 0x7F ? 0xFF : static_cast<uint8_t>(u);
        EXPECT_EQ(encode(s[u]), expected) << "code " << u;
    }
}

TEST(MuLawCompress, WorkedSamples) {
    struct Case {
        int16_t sample;
        uint8_t code;
        int16_t expanded;
    };
    // The encoder works on sample >> 2, which rounds down: 3 becomes 0 and gives 0xFF, while -1
    // becomes -1 and already gives 0x7E, which expands to -8.
    const Case cases[] = {{0, 0xFF, 0},         {3, 0xFF, 0},           {-1, 0x7E, -8},       {-4, 0x7E, -8},
                          {4, 0xFE, 8},         {-5, 0x7E, -8},         {100, 0xF2, 104},     {-100, 0x72, -104},
                          {1000, 0xCE, 988},    {-1000, 0x4E, -988},    {8000, 0xA0, 7932},   {32767, 0x80, 32124},
                          {32124, 0x80, 32124}, {-32768, 0x00, -32124}, {-32124, 0x00, -32124}};
    const std::vector<int16_t> s = expand_all_codes();
    for (const Case &c : cases) {
        EXPECT_EQ(encode(c.sample), c.code) << c.sample;
        EXPECT_EQ(s[c.code], c.expanded) << c.sample;
    }
}

// Over the whole 16-bit range: the table-driven encoder equals the rule, v and
// -v differ only in the sign bit, magnitudes beyond the range clip, and
// expanding a code never lands farther from the sample than its step allows.
TEST(MuLawCompress, WholeSampleRangeProperties) {
    const std::vector<int16_t> s = expand_all_codes();
    std::vector<int16_t> all(65536);
    for (int i = 0; i < 65536; ++i) all[i] = static_cast<int16_t>(i - 32768);
    std::vector<uint8_t> codes(65536);
    MORVEL_EXPORTED(g711_linear2ulaw_swap_word)(codes.data(), all.data(), 65536 / 4);
    for (int i = 0; i < 65536; ++i) {
        const int x = i - 32768;
        // Undoes the reversal within the group: sample 5 is in the group that starts at 4, and its
        // code is at 4 + (3 - 1) = 6.
        const uint8_t code = codes[(i & ~3) + (3 - (i & 3))];
        ASSERT_EQ(code, morvel::mulaw_compress_reference(static_cast<int16_t>(x))) << x;
        // The mirrored sample is built from v, not from x, because the shift rounds down: 5 has v
        // = 1 and is compared with -4. Zero is left out since it has no negative counterpart.
        const int v = x >> 2;
        if (v > 0 && v < 8192) {
            ASSERT_EQ(morvel::mulaw_compress_reference(static_cast<int16_t>(-4 * v)), code ^ 0x80) << x;
        }
        if (x >= 32124) {
            ASSERT_EQ(code, 0x80) << x;
        }
        if (x <= -32124) {
            ASSERT_EQ(code, 0x00) << x;
        }
        const int error = x - s[code];
        const int magnitude = x < 0 ? -x : x;
        // Step of the segment, in 16-bit units, plus the dropped low bits.
        ASSERT_LE(error < 0 ? -error : error, magnitude / 16 + 140) << x;
    }
}

TEST(MuLawSwapWord, ExpandsGroupsOfFourInReversedOrder) {
    const uint8_t codes[] = {0x00, 0x80, 0xFF, 0x7F, 0xFE, 0xA0, 0xCE, 0xF2};
    int16_t samples[9];
    // A guard behind the two groups: a count of 2 must write eight samples and leave the ninth
    // alone.
    samples[8] = 1234;
    EXPECT_EQ(MORVEL_EXPORTED(g711_ulaw2linear_swap_word)(codes, samples, 2), 0);
    const int16_t expected[] = {0, 0, 32124, -32124, 104, 988, 7932, 8};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(samples[i], expected[i]) << i;
    EXPECT_EQ(samples[8], 1234);
}

TEST(MuLawSwapWord, CompressesGroupsOfFourInReversedOrderWithoutTouchingInput) {
    const int16_t samples[] = {0, 4, -1, 32767};
    int16_t copy[4] = {0, 4, -1, 32767};
    uint8_t codes[5] = {0, 0, 0, 0, 0x5A};
    EXPECT_EQ(MORVEL_EXPORTED(g711_linear2ulaw_swap_word)(codes, samples, 1), 0);
    const uint8_t expected[] = {0x80, 0x7E, 0xFE, 0xFF};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(codes[i], expected[i]) << i;
    EXPECT_EQ(codes[4], 0x5A);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(samples[i], copy[i]);
}

// The exports expand eight codes at a time where they can: every length and
// starting offset must give the table's samples, and nothing past the count.
TEST(MuLawExpand, EveryLengthAndOffsetMatchesTheTable) {
    // The furthest read is offset 3 plus 120 codes, well inside the 160. The fixed seed repeats
    // the same bytes in every run, and the shift by 16 avoids the generator's low bits, which have
    // short periods.
    std::vector<uint8_t> codes(160);
    uint32_t seed = 12345;
    for (uint8_t &c : codes) {
        seed = seed * 1103515245u + 12345u;
        c = static_cast<uint8_t>(seed >> 16);
    }
    for (int offset = 0; offset < 4; ++offset) {
        for (int32_t n = 0; n <= 120; ++n) {
            // The fill 0x5A5A is 23130, not a multiple of four, so no expanded code can equal it
            // and any stray write shows up.
            std::vector<int16_t> in_order(n + 8, 0x5A5A), swapped(n + 8, 0x5A5A);
            MORVEL_EXPORTED(g711_ulaw2linear)(codes.data() + offset, in_order.data(), n);
            // Only whole groups are converted here: n = 7 gives one group, so four samples are
            // written and the fill must begin at index 4.
            MORVEL_EXPORTED(g711_ulaw2linear_swap_word)(codes.data() + offset, swapped.data(), n / 4);
            for (int32_t i = 0; i < n; ++i)
                ASSERT_EQ(in_order[i], morvel::kMuLawExpandTable[codes[offset + i]]) << n << " " << i;
            for (int32_t i = 0; i < n / 4 * 4; ++i)
                ASSERT_EQ(swapped[i], morvel::kMuLawExpandTable[codes[offset + (i & ~3) + 3 - (i & 3)]])
                    << n << " " << i;
            for (int32_t i = n; i < n + 8; ++i) ASSERT_EQ(in_order[i], 0x5A5A) << n;
            for (int32_t i = n / 4 * 4; i < n + 8; ++i) ASSERT_EQ(swapped[i], 0x5A5A) << n;
        }
    }
}

TEST(MuLaw, CountsOfZeroOrLessConvertNothing) {
    uint8_t codes[4] = {1, 2, 3, 4};
    int16_t samples[4] = {7, 7, 7, 7};
    // For the two swap_word exports these are group counts, for the first one a sample count; none
    // of them may become a huge unsigned length.
    for (int32_t n : {0, -1, -100}) {
        EXPECT_EQ(MORVEL_EXPORTED(g711_ulaw2linear)(codes, samples, n), 0);
        EXPECT_EQ(MORVEL_EXPORTED(g711_ulaw2linear_swap_word)(codes, samples, n), 0);
        EXPECT_EQ(MORVEL_EXPORTED(g711_linear2ulaw_swap_word)(codes, samples, n), 0);
    }
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(samples[i], 7);
        EXPECT_EQ(codes[i], i + 1);
    }
}

}  // namespace
