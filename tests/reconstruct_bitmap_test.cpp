// Colour conversion and the bitmap's row layout: the worked colour examples,
// rounding and clamping, row sizes, padding, bottom-up order, bit 15 of
// 16-bit pixels, and the fast rows against the plain ones.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "reconstruct/bitmap.h"
#include "reconstruct/bitmap_kernels.h"
#include "tests/support/simd.h"

namespace {

using morvel::FieldRows;

// Samples are centred on zero, so (0, 0, 0) is mid grey: (0 + 112) x 1.164 = 130.4, which rounds
// to 130 in all three channels. The expected bytes stand in the order in which a pixel is stored,
// blue first.
struct Colour {
    float y, u, v;
    int b, g, r;
};

TEST(ColourConversion, WorkedExamples) {
    // Each of the first cases moves one chroma sample from grey: u = 50 raises blue by about 101
    // and lowers green by 19, while v = 100 lowers green by 81 and drives red into the upper
    // limit. In the last case u outweighs the negative luma in blue, since its gain there is about
    // 2 against 1.164, so blue ends at 254 while green and red end at 1.
    const Colour cases[] = {
        {0, 0, 0, 130, 130, 130},    {0, 50, 0, 231, 111, 130},    {0, 0, 100, 130, 49, 254},
        {20, -30, 40, 93, 133, 217}, {-112, 0, 0, 1, 1, 1},        {-120, 0, 0, 1, 1, 1},
        {107, 0, 0, 254, 254, 254},  {1e30f, 0, 0, 254, 254, 254}, {-1e30f, 1e30f, -1e30f, 254, 1, 1},
    };
    for (const Colour &c : cases) {
        const morvel::PixelBgr p = morvel::convert_pixel(c.y, c.u, c.v);
        EXPECT_EQ(p.b, c.b) << c.y << " " << c.u << " " << c.v;
        EXPECT_EQ(p.g, c.g) << c.y << " " << c.u << " " << c.v;
        EXPECT_EQ(p.r, c.r) << c.y << " " << c.u << " " << c.v;
    }
}

TEST(ColourConversion, RoundsHalfAwayFromZeroThenClamps) {
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        float value;
        int byte;
    } cases[] = {
        {0.5f, 1},     {0.49f, 1},     {-0.5f, 1},    {1.49f, 1},         {1.5f, 2},     {100.49f, 100},
        {100.5f, 101}, {253.49f, 253}, {253.5f, 254}, {254.5f, 254},      {-255.7f, 1},  {-1e9f, 1},
        {1e9f, 254},   {inf, 254},     {-inf, 1},     {std::nanf(""), 1}, {511.6f, 254}, {-256.6f, 1},
    };
    for (const auto &c : cases) EXPECT_EQ(morvel::clamp_colour(c.value), c.byte) << c.value;
}

TEST(ColourConversion, ClampTableEnds) {
    EXPECT_EQ(morvel::ClampTable[0], 1);      // -256
    EXPECT_EQ(morvel::ClampTable[256], 1);    // 0
    EXPECT_EQ(morvel::ClampTable[257], 1);    // 1
    EXPECT_EQ(morvel::ClampTable[510], 254);  // 254
    EXPECT_EQ(morvel::ClampTable[511], 254);  // 255
    EXPECT_EQ(morvel::ClampTable[767], 254);  // 511
    // An entry's index is the rounded value plus 256, so 356 stands for 100 and shows that values
    // inside 1 to 254 pass through unchanged.
    EXPECT_EQ(morvel::ClampTable[356], 100);
}

// Planes of width x rows, a depth, and a bitmap buffer filled with a marker
// byte.
struct BitmapFixture {
    int32_t plane_rows;
    // Row layout and pixel format follow this depth, which is passed to the writer separately. The
    // header's biBitCount stays 24 in every test, even where 16 or 32 is written.
    uint32_t depth;
    std::vector<float> y, u, v;
    BITMAPINFOHEADER header{};
    std::vector<uint8_t> bits;

    BitmapFixture(int32_t width, int32_t height, int32_t rows, uint8_t depth, uint8_t marker = 0xA5)
        : plane_rows(rows), depth(depth) {
        y.assign(static_cast<size_t>(width * rows), 0.0f);
        // Chroma is halved across only, rounding up: width 5 has 3 samples per row, and there are
        // as many chroma rows as luma rows.
        u.assign(static_cast<size_t>((width + 1) / 2 * rows), 0.0f);
        v = u;
        header.biSize = 40;
        header.biWidth = width;
        header.biHeight = height;
        header.biPlanes = 1;
        header.biBitCount = 24;
        // The buffer is sized for 32-bit rows whatever the depth, plus 64 bytes, so marker bytes
        // remain after the last row and a write past the end shows up as a changed marker.
        bits.assign(static_cast<size_t>(morvel::bitmap_row_size(static_cast<uint32_t>(width), 32) * height + 64),
                    marker);
    }
    // The pointers are taken afresh on each call, so a test may assign or resize the vectors
    // before write(); a result kept across such a change would dangle.
    morvel::CoefficientPlanes planes() { return {y.data(), u.data(), v.data()}; }
    // The two numbers are the first picture row and the step between rows: {1, 2} sends plane rows
    // 0, 1, 2 to picture rows 1, 3, 5.
    void write(FieldRows rows = {0, 1}) {
        morvel::write_bitmap(planes(), plane_rows, depth, header, bits.data(), rows);
    }
    uint32_t row_size() const { return morvel::bitmap_row_size(static_cast<uint32_t>(header.biWidth), depth); }
    // Bitmap row of picture row r (counted from the top).
    uint8_t *row(int32_t r) { return bits.data() + (header.biHeight - 1 - r) * row_size(); }
};

TEST(Bitmap, RowSizesAndPaddingAtEveryDepth) {
    const struct {
        int32_t width;
        uint8_t depth;
        // Rows are padded to a multiple of 4 bytes: 45 pixels at 24 bits take 135 bytes and a row
        // of 136, and 7 pixels take 21 and a row of 24.
        uint32_t row_size, pixel_bytes;
    } cases[] = {
        {45, 16, 92, 90},   {45, 24, 136, 135},  {45, 32, 180, 180},  {90, 16, 180, 180},    {90, 24, 272, 270},
        {90, 32, 360, 360}, {180, 24, 540, 540}, {360, 16, 720, 720}, {720, 24, 2160, 2160}, {7, 24, 24, 21},
    };
    for (const auto &c : cases) {
        BitmapFixture f(c.width, 3, 3, c.depth);
        ASSERT_EQ(f.row_size(), c.row_size) << c.width << " at " << int(c.depth);
        f.write();
        for (int32_t r = 0; r < 3; ++r) {
            for (uint32_t i = 0; i < c.row_size; ++i) {
                const uint8_t byte = f.bits[r * c.row_size + i];
                // At 16 bits the odd bytes are left out because their top bit is bit 15, which
                // keeps the marker's value. The low byte alone shows that the pixel was written.
                if (i < c.pixel_bytes && (c.depth != 16 || i % 2 == 0)) {
                    EXPECT_NE(byte, 0xA5) << "pixel byte " << i << " of width " << c.width;
                }
                if (i >= c.pixel_bytes) {
                    EXPECT_EQ(byte, 0xA5) << "padding byte " << i << " of width " << c.width;
                }
            }
        }
        // Nothing after the last row.
        for (size_t i = 3 * c.row_size; i < f.bits.size(); ++i) ASSERT_EQ(f.bits[i], 0xA5);
    }
}

TEST(Bitmap, PixelBytesAtEachDepth) {
    // (0, 50, 0) gives B 231, G 111, R 130.
    for (uint8_t depth : {24, 32}) {
        BitmapFixture f(2, 1, 1, depth, 0x77);
        f.u[0] = 50.0f;
        f.write();
        // Two 24-bit pixels fill 6 of the row's 8 bytes, so the last two keep the marker. At 32
        // bits the fourth byte of each pixel is written as 0, not kept.
        const std::vector<uint8_t> expected = depth == 24
                                                  ? std::vector<uint8_t>{231, 111, 130, 231, 111, 130, 0x77, 0x77}
                                                  : std::vector<uint8_t>{231, 111, 130, 0, 231, 111, 130, 0};
        EXPECT_EQ(std::vector<uint8_t>(f.bits.begin(), f.bits.begin() + 8), expected) << int(depth);
    }
}

TEST(Bitmap, SixteenBitPixelsKeepBit15) {
    BitmapFixture f(4, 1, 1, 16, 0x00);
    for (float &c : f.u) c = 50.0f;  // B 231, G 111, R 130: 28 | 13 << 5 | 16 << 10
    f.bits[1] = 0x80;                // pixel 0: bit 15 set
    f.bits[3] = 0x00;                // pixel 1: clear
    f.bits[5] = 0xFF;                // pixel 2: set, with other bits that are overwritten
    f.bits[7] = 0x7F;                // pixel 3: clear
    f.write();
    // Each channel drops its low 3 bits without rounding: 231 / 8 = 28.9 gives 28, 111 gives 13
    // and 130 gives 16. The word is 0x41BC, so its high byte reads 0x41, or 0xC1 where bit 15 was
    // set.
    const uint16_t word = 28 | 13 << 5 | 16 << 10;
    auto pixel = [&](int i) { return static_cast<uint16_t>(f.bits[2 * i] | f.bits[2 * i + 1] << 8); };
    EXPECT_EQ(pixel(0), word | 0x8000);
    EXPECT_EQ(pixel(1), word);
    EXPECT_EQ(pixel(2), word | 0x8000);
    EXPECT_EQ(pixel(3), word);
}

TEST(Bitmap, PlaneRowZeroIsTheLastRowInMemory) {
    BitmapFixture f(3, 4, 4, 24);
    for (int32_t r = 0; r < 4; ++r)
        for (int32_t c = 0; c < 3; ++c) f.y[static_cast<size_t>(r * 3 + c)] = -112.0f + 20.0f * static_cast<float>(r);
    f.write();
    // Row r converts to (20 r) x 1.164, rounded.
    const int expected[4] = {1, 23, 47, 70};
    for (int32_t r = 0; r < 4; ++r) EXPECT_EQ(f.bits[(3 - r) * f.row_size()], expected[r]) << "plane row " << r;
}

TEST(Bitmap, OddWidthTakesTheLastChromaSampleForTheLastPixel) {
    BitmapFixture f(5, 1, 1, 32);
    f.u = {0, 0, 50};  // pixels 4 alone uses u[2]
    f.write();
    EXPECT_EQ(f.bits[0], 130);
    // Byte 12 is the blue of pixel 3, which shares u[1] with pixel 2 and so stays grey. Pixel x
    // reads chroma sample x / 2, rounded down.
    EXPECT_EQ(f.bits[12], 130);
    EXPECT_EQ(f.bits[16], 231);
    EXPECT_EQ(f.bits[17], 111);
}

TEST(Bitmap, UnsupportedDepthsWriteNothing) {
    for (uint8_t depth : {0, 8, 15, 33}) {
        BitmapFixture f(8, 2, 2, depth);
        f.write();
        for (uint8_t byte : f.bits) ASSERT_EQ(byte, 0xA5) << int(depth);
    }
    // A height of 0 also writes nothing, although the planes hold two rows; the buffer is then
    // just the 64 spare bytes.
    BitmapFixture f(8, 0, 2, 24);
    f.write();
    for (uint8_t byte : f.bits) ASSERT_EQ(byte, 0xA5);
}

TEST(Bitmap, HeaderSizesAreTakenFromTheirLow16Bits) {
    BitmapFixture f(4, 2, 2, 24);
    // The sizes change after the buffer was allocated for 4 x 2, so a writer that used the full 32
    // bits would run far outside it. The checks index bits directly because row() uses the full
    // height and would point outside the buffer too.
    f.header.biWidth = 0x10004;
    f.header.biHeight = 0x70002;
    f.write();
    // 4 pixels of 3 bytes in 2 rows.
    EXPECT_NE(f.bits[0], 0xA5);
    EXPECT_NE(f.bits[23], 0xA5);
    EXPECT_EQ(f.bits[24], 0xA5);
}

TEST(Bitmap, FieldRowsLandOnEveryOtherPictureRow) {
    BitmapFixture f(4, 6, 3, 24);
    for (int32_t r = 0; r < 3; ++r)
        for (int32_t c = 0; c < 4; ++c)
            f.y[static_cast<size_t>(r * 4 + c)] = -112.0f + 20.0f * static_cast<float>(r + 1);
    f.write({1, 2});
    const int expected[3] = {23, 47, 70};
    for (int32_t r = 0; r < 6; ++r) {
        const int byte = r % 2 == 1 ? expected[r / 2] : 0xA5;
        EXPECT_EQ(f.row(r)[0], byte) << "picture row " << r;
    }
}

TEST(Bitmap, RepeatedRowsCopyTheRowBelowKeepingPaddingAndBit15) {
    BitmapFixture f(3, 4, 2, 16, 0x00);
    for (float &c : f.u) c = 50.0f;
    // Only picture rows 1 and 3 are filled here; rows 0 and 2 are still zero until the repeat step
    // copies the pixels of the row below into them.
    f.write({1, 2});
    // Picture row 0 with bit 15 set in its first pixel and marked padding.
    f.row(0)[1] = 0x80;
    // Three 16-bit pixels take 6 bytes of an 8-byte row, so bytes 6 and 7 are padding. The rows
    // below hold 0 there, and copying whole rows would wipe these marks.
    f.row(0)[6] = 0x5A;
    f.row(2)[7] = 0x5B;
    morvel::repeat_rows_below(f.depth, f.header, f.bits.data());
    const uint16_t word = 28 | 13 << 5 | 16 << 10;
    for (int32_t r = 0; r < 4; ++r)
        for (int i = 0; i < 3; ++i) {
            const uint16_t px = static_cast<uint16_t>(f.row(r)[2 * i] | f.row(r)[2 * i + 1] << 8);
            EXPECT_EQ(px, (r == 0 && i == 0) ? (word | 0x8000) : word) << r << " " << i;
        }
    EXPECT_EQ(f.row(0)[6], 0x5A);
    EXPECT_EQ(f.row(2)[7], 0x5B);
}

// Every width to past several vector groups, every depth, planes starting at
// every float offset from a vector boundary, in every instruction set this
// processor runs (SSE2 always); the buffer's bytes are random so that
// padding and bit 15 show whether they were kept.
TEST(Bitmap, FastRowsMatchTheReferenceBitForBit) {
    std::mt19937 rng(99);
    std::uniform_real_distribution<float> moderate(-400.0f, 400.0f);
    std::uniform_int_distribution<uint32_t> any_bits;
    std::vector<float> edge_values = {0.0f,
                                      0.5f,
                                      -0.5f,
                                      254.5f,
                                      253.5f,
                                      1e30f,
                                      -1e30f,
                                      std::nanf(""),
                                      std::numeric_limits<float>::infinity(),
                                      -std::numeric_limits<float>::infinity()};
    // Luma whose colour (with chroma 0) lands on the clamp's and the
    // rounding's edges, and on the ends of what converts to an integer, and
    // their neighbours.
    for (const float colour : {0.0f, 0.5f, 1.0f, 1.5f, 253.5f, 254.0f, 254.5f, 255.0f, 2147483520.0f, 2147483648.0f,
                               -2147483648.0f, -2147483904.0f}) {
        // This inverts the luma part of the conversion, (y + offset) x gain. The division rounds,
        // so y may miss the edge slightly; taking the floats on either side as well covers both
        // sides of it.
        const float y = colour / morvel::kLumaGain - morvel::kLumaOffset;
        for (const float value : {std::nextafter(y, -1e38f), y, std::nextafter(y, 1e38f)}) edge_values.push_back(value);
    }
    for (const morvel::SimdLevel level : morvel::test::supported_levels()) {
        for (int32_t width = 1; width <= 130; ++width) {
            for (uint8_t depth : {16, 24, 32}) {
                BitmapFixture fast(width, 3, 3, depth, 0x3C), ref(width, 3, 3, depth, 0x3C);
                for (auto *plane : {&fast.y, &fast.u, &fast.v}) {
                    // The extra floats in front shift where each plane starts, and the width picks
                    // the shift. Inserting may move the storage, so the plane pointers are taken
                    // only afterwards, past the skipped floats.
                    plane->insert(plane->begin(), static_cast<size_t>(width % 4), 0.0f);
                    for (float &x : *plane) {
                        // Of 16 draws, 12 give ordinary values, 3 an edge value and 1 any bit
                        // pattern at all, which includes NaNs and subnormals.
                        const uint32_t pick = any_bits(rng) % 16;
                        if (pick < 12) {
                            x = moderate(rng);
                        } else if (pick < 15) {
                            x = edge_values[any_bits(rng) % edge_values.size()];
                        } else {
                            const uint32_t b = any_bits(rng);
                            std::memcpy(&x, &b, 4);
                        }
                    }
                }
                ref.y = fast.y;
                ref.u = fast.u;
                ref.v = fast.v;
                // Both buffers must start with the same bytes, because padding, bit 15 and the
                // spare tail are kept and would otherwise differ without any fault in the rows.
                for (size_t i = 0; i < fast.bits.size(); ++i)
                    fast.bits[i] = ref.bits[i] = static_cast<uint8_t>(any_bits(rng));
                const size_t skip = static_cast<size_t>(width % 4);
                const morvel::CoefficientPlanes fp{fast.y.data() + skip, fast.u.data() + skip, fast.v.data() + skip};
                const morvel::CoefficientPlanes rp{ref.y.data() + skip, ref.u.data() + skip, ref.v.data() + skip};
                morvel::write_bitmap(morvel::bitmap_kernels_for(level), fp, fast.plane_rows, fast.depth, fast.header,
                                     fast.bits.data());
                morvel::write_bitmap(morvel::bitmap_kernels_ref(), rp, ref.plane_rows, ref.depth, ref.header,
                                     ref.bits.data());
                // The whole buffers are compared, padding and tail included, so a fast row that
                // stores a full vector past its last pixel fails here even when its pixels are
                // right.
                ASSERT_EQ(fast.bits, ref.bits)
                    << morvel::simd_name(level) << " width " << width << " depth " << int(depth);
            }
        }
    }
}

}  // namespace
