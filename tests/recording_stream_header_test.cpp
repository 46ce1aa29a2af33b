// The stream header read into a WaveletHeaderInfo.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "tests/support/module.h"
#include "tests/support/record_bytes.h"

namespace {

TEST(ReadWaveletHeader, StoresTheFieldsInNativeOrderAndLeavesTheGapsAlone) {
    // The 9s mark bytes that feed no member. The multi-byte values are big-endian with their top
    // bits set where it matters: 0x80 0x00 must widen to 32768, so a sign-extended value_a would
    // fail.
    const uint8_t header[20] = {9, 9, 9, 9, 'A', 9, 9, 9, 0x80, 0x00, 0xFE, 0xDC,
                                0x12, 0x34, 0x56, 0x78, 0xFF, 0xFF, 0xFF, 0xFE};
    WaveletHeaderInfo info;
    std::memset(&info, 0xC3, sizeof info);
    EXPECT_EQ(MORVEL_EXPORTED(read_wavelet_header)(header, &info), 0);
    EXPECT_EQ(info.marker_is_a, 1);
    EXPECT_EQ(info.value_a, 32768u);
    EXPECT_EQ(info.value_b, 0xFEDC);
    EXPECT_EQ(info.value_c, 0x12345678u);
    EXPECT_EQ(info.value_d, 0xFFFFFFFEu);
    const uint8_t *bytes = reinterpret_cast<const uint8_t *>(&info);
    // Bytes 1 to 3 follow the one-byte marker and bytes 10 and 11 follow the two-byte value_b;
    // both gaps bring the next member to a multiple of four.
    for (int i : {1, 2, 3, 10, 11}) EXPECT_EQ(bytes[i], 0xC3) << "byte " << i;
}

TEST(ReadWaveletHeader, OnlyTheCapitalLetterIsTheMarker) {
    // Each byte value is tried, so lower-case 0x61 must give 0. The fill of 0xC3 also shows that a
    // mismatch is stored as 0 and not merely skipped.
    for (int marker = 0; marker < 256; ++marker) {
        uint8_t header[20] = {};
        header[4] = static_cast<uint8_t>(marker);
        WaveletHeaderInfo info;
        std::memset(&info, 0xC3, sizeof info);
        MORVEL_EXPORTED(read_wavelet_header)(header, &info);
        EXPECT_EQ(info.marker_is_a, marker == 0x41 ? 1 : 0) << marker;
    }
}

TEST(ReadWaveletHeader, RandomHeadersGiveTheTabledRecord) {
    using morvel::test::be16_at;
    using morvel::test::be32_at;
    struct Field {
        int offset, size;
        morvel::test::Bits bits;
    };
    // The first row widens: two header bytes at 8 fill the four-byte member at offset 4. The
    // marker byte is handled apart because it is a comparison, not a copy.
    const Field layout[] = {{4, 4, be16_at(8)}, {8, 2, be16_at(10)}, {12, 4, be32_at(12)}, {16, 4, be32_at(16)}};
    std::mt19937 rng(0x57415645);
    for (int i = 0; i < 200; ++i) {
        const std::vector<uint8_t> header = morvel::test::random_bytes(rng, 20);
        const std::vector<uint8_t> prefill = morvel::test::random_bytes(rng, sizeof(WaveletHeaderInfo));
        // Both buffers start from the same noise, so comparing them whole also covers the gaps.
        std::vector<uint8_t> out = prefill, expected = prefill;
        expected[0] = header[4] == 0x41 ? 1 : 0;
        for (const Field &f : layout)
            morvel::test::put_native(expected.data(), f.offset, f.size, morvel::test::read_bits(header.data(), f.bits));
        MORVEL_EXPORTED(read_wavelet_header)(header.data(), reinterpret_cast<WaveletHeaderInfo *>(out.data()));
        ASSERT_EQ(out, expected);
    }
}

}  // namespace
