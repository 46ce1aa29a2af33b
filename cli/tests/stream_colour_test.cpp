// The --y4m stream's colour conversion: the fast rows of every instruction
// set the processor runs give the reference's bytes at every width and
// alignment, and the reference is BT.601's studio-range matrix rounded.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "cli/stream_colour_kernels.h"

namespace morvel::cli::test {
namespace {

TEST(StreamColour, FastRowsGiveTheReferenceBytesAtEveryWidthAndAlignment) {
    std::mt19937 random(7);
    std::vector<uint8_t> bgr(3 * 200 + 8);
    for (uint8_t &b : bgr) b = static_cast<uint8_t>(random());
    // The extremes, where a saturating pack or a shift could go wrong.
    for (std::size_t i = 0; i < 48; ++i) bgr[i] = i % 6 < 3 ? 0 : 255;
    for (const SimdLevel level : {SimdLevel::kSse2, SimdLevel::kAvx2}) {
        if (!simd_supported(level)) continue;
        const StreamColourKernels kernels = stream_colour_kernels_for(level);
        for (uint32_t width = 0; width <= 150; ++width) {
            for (std::size_t offset = 0; offset < 4; ++offset) {
                SCOPED_TRACE(testing::Message() << simd_name(level) << ", " << width << " pixels at " << offset);
                // Each output one sample longer than the row, to catch a store past it.
                std::vector<uint8_t> fast(3 * (width + 1), 0xEE), ref(3 * (width + 1), 0xEE);
                const auto run = [&](BgrToYCbCrRow row, std::vector<uint8_t> &out) {
                    row(bgr.data() + offset, width, out.data(), out.data() + width + 1, out.data() + 2 * (width + 1));
                };
                run(kernels.bgr_to_ycbcr_row, fast);
                run(stream_colour_kernels_ref().bgr_to_ycbcr_row, ref);
                ASSERT_EQ(fast, ref);
            }
        }
    }
}

TEST(StreamColour, TheReferenceIsTheStudioRangeMatrixRoundedForEveryColour) {
    int largest = 0;
    long differing = 0;
    std::vector<uint8_t> bgr(3 * 256), out(3 * 256);
    for (int r = 0; r < 256; ++r) {
        for (int g = 0; g < 256; ++g) {
            for (int b = 0; b < 256; ++b) {
                bgr[3 * b] = static_cast<uint8_t>(b);
                bgr[3 * b + 1] = static_cast<uint8_t>(g);
                bgr[3 * b + 2] = static_cast<uint8_t>(r);
            }
            bgr_to_ycbcr_row_ref(bgr.data(), 256, out.data(), out.data() + 256, out.data() + 512);
            for (int b = 0; b < 256; ++b) {
                const double exact[3] = {16.0 + (65.481 * r + 128.553 * g + 24.966 * b) / 255.0,
                                         128.0 + (-37.797 * r - 74.203 * g + 112.0 * b) / 255.0,
                                         128.0 + (112.0 * r - 93.786 * g - 18.214 * b) / 255.0};
                for (int k = 0; k < 3; ++k) {
                    const int d = std::abs(out[256 * k + b] - static_cast<int>(std::lround(exact[k])));
                    largest = std::max(largest, d);
                    differing += d != 0;
                }
            }
        }
    }
    EXPECT_LE(largest, 1);
    // Only where the exact value lies within the fixed point's error of a half.
    EXPECT_LT(differing, 3 * (1 << 24) / 50);
    // Black, white and the greys between keep neutral chroma.
    for (int v = 0; v < 256; ++v) {
        const uint8_t grey[3] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v), static_cast<uint8_t>(v)};
        uint8_t y, cb, cr;
        bgr_to_ycbcr_row_ref(grey, 1, &y, &cb, &cr);
        EXPECT_EQ(cb, 128);
        EXPECT_EQ(cr, 128);
        EXPECT_EQ(y, std::lround(16 + 219 * v / 255.0)) << v;
    }
}

}  // namespace
}  // namespace morvel::cli::test
