// The C interface's encoder: the words are the encoder's own, at a quality or
// as a target-rate sequence, in either word order, from pictures at any
// stride; what it cannot use it refuses; and the version it reports.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "encode/encoder.h"
#include "encode/target_rate.h"
#include "libmorvel.h"
#include "pictures/picture_file.h"
#include "tests/support/photo.h"

namespace {

using morvel::encode::RgbPicture;
using morvel::test::test_photo;

// The photograph's rows at a stride of their own, with noise between them
// that the encoder must not read.
std::vector<uint8_t> with_stride(const RgbPicture &p, size_t stride) {
    std::vector<uint8_t> out(stride * static_cast<size_t>(p.height), 0x3C);
    for (int32_t y = 0; y < p.height; ++y)
        std::memcpy(out.data() + y * stride, p.rgb.data() + static_cast<size_t>(y) * p.width * 3,
                    static_cast<size_t>(p.width) * 3);
    return out;
}

struct Encoder {
    morvel_encoder *handle = morvel_encoder_create();
    ~Encoder() { morvel_encoder_destroy(handle); }

    std::vector<uint32_t> encode(const uint8_t *rgb, size_t rgb_size, int32_t width, int32_t height, size_t stride) {
        const void *data = nullptr;
        size_t size = 0;
        EXPECT_EQ(morvel_encode(handle, rgb, rgb_size, static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                                stride, &data, &size),
                  MORVEL_OK);
        EXPECT_EQ(size % 4, 0u);
        std::vector<uint32_t> words(size / 4);
        if (size != 0) std::memcpy(words.data(), data, size);
        return words;
    }
    std::vector<uint32_t> encode(const RgbPicture &p) {
        return encode(p.rgb.data(), p.rgb.size(), p.width, p.height, static_cast<size_t>(p.width) * 3);
    }
};

uint32_t byte_swapped(uint32_t w) {
    return (w >> 24) | ((w >> 8) & 0xFF00u) | ((w << 8) & 0xFF0000u) | (w << 24);
}

std::vector<uint32_t> byte_swapped(std::vector<uint32_t> words) {
    for (uint32_t &w : words) w = byte_swapped(w);
    return words;
}

// Each tune gives the encoder's words of that tune, at a quality and at a
// target rate; the default is the perceptual one.
TEST(ApiEncode, TuneGivesTheEncodersWordsOfThatTune) {
    const RgbPicture photo = test_photo();
    for (const int32_t tune : {MORVEL_TUNE_PSNR, MORVEL_TUNE_PERCEPTUAL}) {
        SCOPED_TRACE(tune);
        morvel::encode::EncoderSettings settings;
        settings.quality = 60;
        settings.tune = tune == MORVEL_TUNE_PSNR ? morvel::encode::Tune::kPsnr : morvel::encode::Tune::kPerceptual;
        morvel::encode::EncodedPicture expected;
        ASSERT_EQ(morvel::encode::encode_picture(photo.view(), settings, expected), morvel::encode::EncodeStatus::kOk);
        morvel::encode::TargetRateEncoder sequence;
        ASSERT_TRUE(morvel::encode::target_rate_begin(sequence, photo.width, photo.height, {.bits_per_pixel = 1.0}));
        morvel::encode::EncodedPicture at_rate;
        ASSERT_EQ(morvel::encode::encode_picture_at_rate(sequence, photo.view(), settings, at_rate),
                  morvel::encode::EncodeStatus::kOk);

        Encoder e;
        ASSERT_EQ(morvel_encoder_set_quality(e.handle, 60), MORVEL_OK);
        ASSERT_EQ(morvel_encoder_set_word_order(e.handle, MORVEL_WORDS_NATIVE), MORVEL_OK);
        if (tune == MORVEL_TUNE_PSNR) {
            ASSERT_EQ(morvel_encoder_set_tune(e.handle, tune), MORVEL_OK);
        }
        EXPECT_EQ(e.encode(photo), expected.words);
        ASSERT_EQ(morvel_encoder_set_target_rate(e.handle, 1.0), MORVEL_OK);
        EXPECT_EQ(e.encode(photo), at_rate.words);
    }
}

TEST(ApiEncode, QualityGivesTheEncodersWordsInEitherOrderAtAnyStride) {
    const RgbPicture photo = test_photo();
    for (const double quality : {0.0, 40.0, 75.0, 100.0}) {
        SCOPED_TRACE(quality);
        morvel::encode::EncoderSettings settings;
        settings.quality = quality;
        morvel::encode::EncodedPicture expected;
        ASSERT_EQ(morvel::encode::encode_picture(photo.view(), settings, expected), morvel::encode::EncodeStatus::kOk);

        Encoder e;
        ASSERT_EQ(morvel_encoder_set_quality(e.handle, quality), MORVEL_OK);
        EXPECT_EQ(byte_swapped(e.encode(photo)), expected.words);  // most significant byte first by default
        const size_t stride = static_cast<size_t>(photo.width) * 3 + 5;
        const std::vector<uint8_t> strided = with_stride(photo, stride);
        ASSERT_EQ(morvel_encoder_set_word_order(e.handle, MORVEL_WORDS_NATIVE), MORVEL_OK);
        EXPECT_EQ(e.encode(strided.data(), strided.size() - 5, photo.width, photo.height, stride), expected.words);
    }
    Encoder fresh;  // quality 75 until told otherwise
    morvel::encode::EncoderSettings settings;
    settings.quality = 75;
    morvel::encode::EncodedPicture expected;
    morvel::encode::encode_picture(photo.view(), settings, expected);
    EXPECT_EQ(byte_swapped(fresh.encode(photo)), expected.words);
}

// A sequence at a target rate is the target-rate encoder's sequence; a new
// size, or setting the rate again, begins a new one.
TEST(ApiEncode, TargetRateCodesASequenceAsTheTargetRateEncoderDoes) {
    const RgbPicture photo = test_photo();
    RgbPicture shifted = photo;  // the next picture of a pan
    for (int32_t y = 0; y < photo.height; ++y)
        for (int32_t x = 0; x < photo.width; ++x)
            for (int c = 0; c < 3; ++c)
                shifted.rgb[(y * photo.width + x) * 3 + c] =
                    photo.rgb[(y * photo.width + std::min(x + 7, photo.width - 1)) * 3 + c];
    const RgbPicture small{90, 72, std::vector<uint8_t>(photo.rgb.begin(), photo.rgb.begin() + 90 * 72 * 3)};

    const auto sequence = [](const std::vector<const RgbPicture *> &pictures) {
        std::vector<std::vector<uint32_t>> out;
        morvel::encode::TargetRateEncoder enc;
        morvel::encode::TargetRateSettings rate;
        rate.bits_per_pixel = 1.5;
        bool begun = false;
        int32_t width = 0;
        for (const RgbPicture *p : pictures) {
            if (!begun || p->width != width) {
                enc = morvel::encode::TargetRateEncoder{};
                EXPECT_TRUE(morvel::encode::target_rate_begin(enc, p->width, p->height, rate));
                begun = true;
                width = p->width;
            }
            morvel::encode::EncodedPicture coded;
            EXPECT_EQ(morvel::encode::encode_picture_at_rate(enc, p->view(), morvel::encode::EncoderSettings{}, coded),
                      morvel::encode::EncodeStatus::kOk);
            out.push_back(coded.words);
        }
        return out;
    };
    const auto expected = sequence({&photo, &shifted, &photo, &small, &small});

    Encoder e;
    ASSERT_EQ(morvel_encoder_set_target_rate(e.handle, 1.5), MORVEL_OK);
    ASSERT_EQ(morvel_encoder_set_word_order(e.handle, MORVEL_WORDS_NATIVE), MORVEL_OK);
    EXPECT_EQ(e.encode(photo), expected[0]);
    EXPECT_EQ(e.encode(shifted), expected[1]);
    EXPECT_EQ(e.encode(photo), expected[2]);
    EXPECT_EQ(e.encode(small), expected[3]);
    EXPECT_EQ(e.encode(small), expected[4]);
    // Setting the rate again starts afresh.
    ASSERT_EQ(morvel_encoder_set_target_rate(e.handle, 1.5), MORVEL_OK);
    EXPECT_EQ(e.encode(photo), expected[0]);
    // Back to a quality.
    ASSERT_EQ(morvel_encoder_set_quality(e.handle, 75), MORVEL_OK);
    morvel::encode::EncodedPicture at_quality;
    morvel::encode::encode_picture(photo.view(), morvel::encode::EncoderSettings{}, at_quality);
    EXPECT_EQ(e.encode(photo), at_quality.words);
}

// A full frame's words decode through the C interface into the picture.
TEST(ApiEncode, FullFrameRoundTrip) {
    const RgbPicture photo = test_photo();
    RgbPicture frame{720, 576, std::vector<uint8_t>(720 * 576 * 3)};
    for (int32_t y = 0; y < 576; ++y)
        for (int32_t x = 0; x < 720; ++x)
            for (int c = 0; c < 3; ++c) frame.rgb[(y * 720 + x) * 3 + c] = photo.rgb[((y / 2) * 360 + x / 2) * 3 + c];
    Encoder e;
    ASSERT_EQ(morvel_encoder_set_quality(e.handle, 80), MORVEL_OK);
    const std::vector<uint32_t> words = e.encode(frame);

    morvel_decoder *d = morvel_decoder_create();
    morvel_decode_params params;
    morvel_decode_params_init(&params);  // type 0: 720 x 576, words most significant byte first
    std::vector<uint8_t> bgr(720 * 3 * 576);
    morvel_outcome o;
    ASSERT_EQ(morvel_decode(d, words.data(), words.size() * 4, &params, bgr.data(), bgr.size(), &o), MORVEL_OK);
    morvel_decoder_destroy(d);
    EXPECT_EQ(o.fields_read, 2);
    double squared = 0;
    for (size_t i = 0; i < bgr.size(); i += 3)
        for (int c = 0; c < 3; ++c) {
            const double diff = static_cast<double>(bgr[i + c]) - frame.rgb[i + 2 - c];
            squared += diff * diff;
        }
    const double psnr = 10 * std::log10(255.0 * 255.0 / (squared / static_cast<double>(bgr.size())));
    EXPECT_GT(psnr, 45.0);
}

TEST(ApiEncode, WhatCannotBeUsedIsRefused) {
    const RgbPicture photo = test_photo();
    Encoder e;
    const void *data = reinterpret_cast<const void *>(1);
    size_t size = 7;
    const uint8_t *rgb = photo.rgb.data();
    const size_t n = photo.rgb.size();
    struct Case {
        const char *what;
        morvel_status expected;
        morvel_status actual;
    } cases[] = {
        {"no encoder", MORVEL_ERROR_NULL_POINTER, morvel_encode(nullptr, rgb, n, 360, 288, 1080, &data, &size)},
        {"no picture", MORVEL_ERROR_NULL_POINTER, morvel_encode(e.handle, nullptr, n, 360, 288, 1080, &data, &size)},
        {"no data", MORVEL_ERROR_NULL_POINTER, morvel_encode(e.handle, rgb, n, 360, 288, 1080, nullptr, &size)},
        {"no size", MORVEL_ERROR_NULL_POINTER, morvel_encode(e.handle, rgb, n, 360, 288, 1080, &data, nullptr)},
        {"narrow", MORVEL_ERROR_BAD_SIZE, morvel_encode(e.handle, rgb, n, 5, 288, 1080, &data, &size)},
        {"wide", MORVEL_ERROR_BAD_SIZE, morvel_encode(e.handle, rgb, n, 801, 6, 2403, &data, &size)},
        {"tall", MORVEL_ERROR_BAD_SIZE, morvel_encode(e.handle, rgb, n, 6, 601, 18, &data, &size)},
        {"stride", MORVEL_ERROR_BAD_STRIDE, morvel_encode(e.handle, rgb, n, 360, 288, 1079, &data, &size)},
        {"huge stride", MORVEL_ERROR_BAD_STRIDE, morvel_encode(e.handle, rgb, n, 360, 288, SIZE_MAX, &data, &size)},
        {"short picture", MORVEL_ERROR_BUFFER_TOO_SMALL,
         morvel_encode(e.handle, rgb, n - 1, 360, 288, 1080, &data, &size)},
        {"quality below", MORVEL_ERROR_BAD_ARGUMENT, morvel_encoder_set_quality(e.handle, -0.5)},
        {"quality above", MORVEL_ERROR_BAD_ARGUMENT, morvel_encoder_set_quality(e.handle, 100.5)},
        {"quality NaN", MORVEL_ERROR_BAD_ARGUMENT,
         morvel_encoder_set_quality(e.handle, std::numeric_limits<double>::quiet_NaN())},
        {"rate 0", MORVEL_ERROR_BAD_ARGUMENT, morvel_encoder_set_target_rate(e.handle, 0)},
        {"rate above", MORVEL_ERROR_BAD_ARGUMENT, morvel_encoder_set_target_rate(e.handle, 24.5)},
        {"rate infinite", MORVEL_ERROR_BAD_ARGUMENT,
         morvel_encoder_set_target_rate(e.handle, std::numeric_limits<double>::infinity())},
        {"word order", MORVEL_ERROR_BAD_ARGUMENT,
         morvel_encoder_set_word_order(e.handle, 2)},
        {"tune", MORVEL_ERROR_BAD_ARGUMENT, morvel_encoder_set_tune(e.handle, 2)},
        {"no encoder for tune", MORVEL_ERROR_NULL_POINTER, morvel_encoder_set_tune(nullptr, MORVEL_TUNE_PSNR)},
        {"no encoder for quality", MORVEL_ERROR_NULL_POINTER, morvel_encoder_set_quality(nullptr, 50)},
        {"no encoder for rate", MORVEL_ERROR_NULL_POINTER, morvel_encoder_set_target_rate(nullptr, 1)},
        {"no encoder for order", MORVEL_ERROR_NULL_POINTER,
         morvel_encoder_set_word_order(nullptr, MORVEL_WORDS_NATIVE)},
    };
    for (const Case &c : cases) EXPECT_EQ(c.actual, c.expected) << c.what;
    EXPECT_EQ(data, reinterpret_cast<const void *>(1));
    EXPECT_EQ(size, 7u);
    // The refused settings changed nothing: quality 75, most significant byte first.
    morvel::encode::EncodedPicture expected;
    morvel::encode::encode_picture(photo.view(), morvel::encode::EncoderSettings{}, expected);
    EXPECT_EQ(byte_swapped(e.encode(photo)), expected.words);
    morvel_encoder_destroy(nullptr);
    morvel_decoder_destroy(nullptr);
}

// The extreme target rates code without failing: the rate control reaches
// what the quantiser allows.
TEST(ApiEncode, ExtremeTargetRatesStillCode) {
    const RgbPicture photo = test_photo();
    for (const double rate : {0.001, 24.0}) {
        Encoder e;
        ASSERT_EQ(morvel_encoder_set_target_rate(e.handle, rate), MORVEL_OK);
        for (int i = 0; i < 3; ++i) EXPECT_FALSE(e.encode(photo).empty()) << rate;
    }
}

TEST(ApiVersion, IsTheHeadersAndTheProjects) {
    EXPECT_EQ(morvel_version(), static_cast<uint32_t>(MORVEL_VERSION));
    const std::string text = std::to_string(MORVEL_VERSION_MAJOR) + "." + std::to_string(MORVEL_VERSION_MINOR) + "." +
                             std::to_string(MORVEL_VERSION_PATCH);
    EXPECT_EQ(text, morvel_version_string());
    EXPECT_EQ(text, MORVEL_PROJECT_VERSION);
}

}  // namespace
