/*
 * Builds repeatable RGB images, encodes them, and decodes field words back to bitmap bytes that
 * tests can compare against. test_picture feeds encode_test_picture, and field words go through
 * one of the two library_bitmap overloads: one makes the exported call with a picture type, the
 * other sets up a decoder state and passes an explicit size. Nothing is kept between calls. A
 * failed encode or decode is recorded by EXPECT, which does not stop the function, so the caller
 * still gets a buffer back.
 */
#include "test_fields.h"

#include <gtest/gtest.h>

#include <memory>

#include "cli/image.h"
#include "decode/convert.h"
#include "morvel.h"

namespace morvel::cli::test {

std::vector<uint8_t> test_picture(int width, int height, unsigned seed) {
    std::vector<uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
    uint32_t noise = seed * 2654435761u + 1;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            noise = noise * 1664525u + 1013904223u;
            uint8_t *p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
            const bool square = ((x / 37) + (y / 29) + seed) % 2 == 0;
            p[0] = static_cast<uint8_t>(square ? 200 : (x * 255) / width);
            p[1] = static_cast<uint8_t>((y * 255) / height);
            // The top byte halved is 0 to 127 and a square adds 100, so the largest value is 227
            // and the cast loses nothing.
            p[2] = static_cast<uint8_t>((noise >> 24) / 2 + (square ? 100 : 0));
        }
    return rgb;
}

encode::EncodedPicture encode_test_picture(int width, int height, unsigned seed) {
    const std::vector<uint8_t> rgb = test_picture(width, height, seed);
    encode::EncodedPicture out;
    encode::EncoderSettings settings;
    settings.quality = 70;
    const encode::RgbView view{rgb.data(), width, height, static_cast<std::size_t>(width) * 3};
    EXPECT_EQ(encode::encode_picture(view, settings, out), encode::EncodeStatus::kOk);
    return out;
}

std::vector<uint8_t> library_bitmap(const std::vector<uint32_t> &words, uint32_t type, int depth) {
    const PictureSize size = picture_size(type);
    std::vector<uint8_t> bits(Bitmap::row_size(size.width, depth) * static_cast<std::size_t>(size.height), 0);
    // The length is passed in bytes, four for each word: ten words give 40.
    EXPECT_EQ(convertvb(words.data(), bits.data(), static_cast<uint32_t>(words.size() * 4), type,
                        static_cast<uint32_t>(depth)),
              0);
    return bits;
}

std::vector<uint8_t> library_bitmap(const std::vector<uint32_t> &words, const PictureSize &size, int depth) {
    std::vector<uint8_t> bits(Bitmap::row_size(size.width, depth) * static_cast<std::size_t>(size.height), 0);
    auto state = make_decoder_state();
    set_output_depth(*state, static_cast<uint32_t>(depth));
    const DecodeOutcome outcome =
        decode_with_outcome(*state, words.data(), bits.data(), static_cast<uint32_t>(words.size() * 4),
                            size, 0);
    EXPECT_EQ(outcome.status, DecodeStatus::decoded);
    return bits;
}

}  // namespace morvel::cli::test
