// The C interface's encoder: the words are the encoder's own, at a quality or
// as a target-rate sequence, in either word order, from pictures at any
// stride; what it cannot use it refuses; and the version it reports.
#include <gtest/gtest.h>

#include <algorithm>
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
    // The filler 0x3C stays wherever no row is copied, including after the last row, because the
    // buffer is a full stride for each row.
    std::vector<uint8_t> out(stride * static_cast<size_t>(p.height), 0x3C);
    for (int32_t y = 0; y < p.height; ++y)
        std::memcpy(out.data() + y * stride, p.rgb.data() + static_cast<size_t>(y) * p.width * 3,
                    static_cast<size_t>(p.width) * 3);
    return out;
}

// Owns one encoder handle and releases it at the end of the scope, also when a failed ASSERT
// leaves the test early. It must not be copied, since both copies would destroy the same handle.
struct Encoder {
    morvel_encoder *handle = morvel_encoder_create();
    ~Encoder() { morvel_encoder_destroy(handle); }

    std::vector<uint32_t> encode(const uint8_t *rgb, size_t rgb_size, int32_t width, int32_t height, size_t stride) {
        // Both outputs start empty, so a call that fails without setting them gives an empty
        // vector. The checks here are EXPECT because a function that returns a value cannot use
        // ASSERT.
        const void *data = nullptr;
        size_t size = 0;
        EXPECT_EQ(morvel_encode(handle, rgb, rgb_size, static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                                stride, &data, &size),
                  MORVEL_OK);
        EXPECT_EQ(size % 4, 0u);
        std::vector<uint32_t> words(size / 4);
        // The words are copied out, so a result can be kept and compared without depending on how
        // long the library's buffer stays valid. An empty result skips the copy, as data may then
        // be null.
        if (size != 0) std::memcpy(words.data(), data, size);
        return words;
    }
    // For rows packed without gaps, where the stride is three bytes a pixel.
    std::vector<uint32_t> encode(const RgbPicture &p) {
        return encode(p.rgb.data(), p.rgb.size(), p.width, p.height, static_cast<size_t>(p.width) * 3);
    }
};

// The picture the words decode to through the C interface, as B, G, R rows.
std::vector<uint8_t> decoded_rgb(morvel_decoder *d, const std::vector<uint32_t> &words,
                                 const morvel_decode_params &params) {
    // The layout for the same parameters gives the buffer size, so the buffer fits whatever
    // picture size the caller has set in params.
    morvel_picture_layout layout;
    EXPECT_EQ(morvel_decode_layout(&params, &layout), MORVEL_OK);
    std::vector<uint8_t> bgr(layout.buffer_size);
    morvel_outcome o;
    EXPECT_EQ(morvel_decode(d, words.data(), words.size() * 4, &params, bgr.data(), bgr.size(), &o), MORVEL_OK);
    return bgr;
}

// Reverses the four bytes, so 0x11223344 becomes 0x44332211. Applying it twice gives the word
// back, so it converts between the two word orders in either direction.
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
        // The reference sequence is begun with the same rate that the handle gets below. Only its
        // first picture is compared, so no earlier picture has influenced the rate control on
        // either side.
        morvel::encode::TargetRateEncoder sequence;
        ASSERT_TRUE(morvel::encode::target_rate_begin(sequence, photo.width, photo.height, {.bits_per_pixel = 1.0}));
        morvel::encode::EncodedPicture at_rate;
        morvel::encode::EncoderScratch scratch;
        ASSERT_EQ(morvel::encode::encode_picture_at_rate(sequence, photo.view(), settings, scratch, at_rate),
                  morvel::encode::EncodeStatus::kOk);

        Encoder e;
        ASSERT_EQ(morvel_encoder_set_quality(e.handle, 60), MORVEL_OK);
        ASSERT_EQ(morvel_encoder_set_word_order(e.handle, MORVEL_WORDS_NATIVE), MORVEL_OK);
        // The perceptual tune is deliberately not set, so that round passes only if a new handle
        // already uses it.
        if (tune == MORVEL_TUNE_PSNR) {
            ASSERT_EQ(morvel_encoder_set_tune(e.handle, tune), MORVEL_OK);
        }
        EXPECT_EQ(e.encode(photo), expected.words);
        // Setting a rate moves the same handle from coding at a quality to coding a sequence,
        // while its tune and word order must stay in force for the words to match.
        ASSERT_EQ(morvel_encoder_set_target_rate(e.handle, 1.0), MORVEL_OK);
        EXPECT_EQ(e.encode(photo), at_rate.words);
    }
}

TEST(ApiEncode, QualityGivesTheEncodersWordsInEitherOrderAtAnyStride) {
    const RgbPicture photo = test_photo();
    // Both ends of the accepted range are included: 0 and 100 must be taken, not refused.
    for (const double quality : {0.0, 40.0, 75.0, 100.0}) {
        SCOPED_TRACE(quality);
        morvel::encode::EncoderSettings settings;
        settings.quality = quality;
        morvel::encode::EncodedPicture expected;
        ASSERT_EQ(morvel::encode::encode_picture(photo.view(), settings, expected), morvel::encode::EncodeStatus::kOk);

        Encoder e;
        ASSERT_EQ(morvel_encoder_set_quality(e.handle, quality), MORVEL_OK);
        EXPECT_EQ(byte_swapped(e.encode(photo)), expected.words);  // most significant byte first by default
        // Five bytes of filler follow each row, so a row of 360 pixels has a stride of 1085
        // instead of 1080. The odd number also puts rows at odd addresses.
        const size_t stride = static_cast<size_t>(photo.width) * 3 + 5;
        const std::vector<uint8_t> strided = with_stride(photo, stride);
        ASSERT_EQ(morvel_encoder_set_word_order(e.handle, MORVEL_WORDS_NATIVE), MORVEL_OK);
        // The size leaves out the five filler bytes after the last row: a picture needs its stride
        // for all rows but the last, and only the pixels of that one.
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
    // Each pixel comes from seven columns further right. At the right edge std::min holds the
    // source column at the last one, so the final columns repeat it instead of reading into the
    // next row.
    RgbPicture shifted = photo;  // the next picture of a pan
    for (int32_t y = 0; y < photo.height; ++y)
        for (int32_t x = 0; x < photo.width; ++x)
            for (int c = 0; c < 3; ++c)
                shifted.rgb[(y * photo.width + x) * 3 + c] =
                    photo.rgb[(y * photo.width + std::min(x + 7, photo.width - 1)) * 3 + c];
    // The first 90 * 72 * 3 = 19440 bytes of the photograph, laid out anew as rows of 90 pixels.
    // It is not a crop, but it only has to be a valid picture of another size.
    const RgbPicture small{90, 72, std::vector<uint8_t>(photo.rgb.begin(), photo.rgb.begin() + 90 * 72 * 3)};

    // Codes the list with the target-rate encoder directly and begins a new sequence whenever the
    // width changes. Comparing the width is enough here, because the two sizes in the list differ
    // in it.
    const auto sequence = [](const std::vector<const RgbPicture *> &pictures) {
        std::vector<std::vector<uint32_t>> out;
        morvel::encode::TargetRateEncoder enc;
        morvel::encode::EncoderScratch scratch;
        morvel::encode::TargetRateSettings rate;
        rate.bits_per_pixel = 1.5;
        bool begun = false;
        int32_t width = 0;
        for (const RgbPicture *p : pictures) {
            if (!begun || p->width != width) {
                // A fresh object drops all rate control state of the old size. The scratch is kept
                // across sequences, so the words must not depend on what it was used for before.
                enc = morvel::encode::TargetRateEncoder{};
                EXPECT_TRUE(morvel::encode::target_rate_begin(enc, p->width, p->height, rate));
                begun = true;
                width = p->width;
            }
            morvel::encode::EncodedPicture coded;
            EXPECT_EQ(morvel::encode::encode_picture_at_rate(enc, p->view(), morvel::encode::EncoderSettings{}, scratch,
                                                             coded),
                      morvel::encode::EncodeStatus::kOk);
            out.push_back(coded.words);
        }
        return out;
    };
    // The photograph stands at places 0 and 2. The second time it is the third picture of a
    // running sequence, so it has an expectation of its own and is not compared with expected[0].
    const auto expected = sequence({&photo, &shifted, &photo, &small, &small});

    Encoder e;
    ASSERT_EQ(morvel_encoder_set_target_rate(e.handle, 1.5), MORVEL_OK);
    ASSERT_EQ(morvel_encoder_set_word_order(e.handle, MORVEL_WORDS_NATIVE), MORVEL_OK);
    EXPECT_EQ(e.encode(photo), expected[0]);
    EXPECT_EQ(e.encode(shifted), expected[1]);
    EXPECT_EQ(e.encode(photo), expected[2]);
    // The handle gets no call between the two sizes: it has to notice the change itself and begin
    // a new sequence, which the second small picture then continues.
    EXPECT_EQ(e.encode(small), expected[3]);
    EXPECT_EQ(e.encode(small), expected[4]);
    // Setting the rate again starts afresh.
    ASSERT_EQ(morvel_encoder_set_target_rate(e.handle, 1.5), MORVEL_OK);
    // The handle was in the middle of the small sequence, so matching expected[0] shows that
    // nothing of the earlier pictures is left.
    EXPECT_EQ(e.encode(photo), expected[0]);
    // Back to a quality.
    ASSERT_EQ(morvel_encoder_set_quality(e.handle, 75), MORVEL_OK);
    // The reference uses default settings while the handle was set to 75, so this also relies on
    // 75 being the default quality of EncoderSettings.
    morvel::encode::EncodedPicture at_quality;
    morvel::encode::encode_picture(photo.view(), morvel::encode::EncoderSettings{}, at_quality);
    EXPECT_EQ(e.encode(photo), at_quality.words);
}

// Planes of studio-range samples code exactly as the encoder's own planes
// (the samples over 2^(bits - 8), less 128) do: at 8, 10 and 16 bits, odd
// widths, strides with bytes between the rows; at a quality and as a
// sequence at a target rate.
TEST(ApiEncode, PlanesGiveTheWordsOfTheEncodersOwnPlanes) {
    // The cases mix one-byte and two-byte samples with even and odd widths. The last two run as
    // sequences at a target rate, the others as single pictures at the default quality.
    struct Case {
        int32_t width, height;
        uint32_t bits;
        double target_rate;  // 0: at the quality
    } cases[] = {{360, 288, 8, 0}, {91, 37, 10, 0}, {720, 576, 16, 0}, {45, 36, 10, 2.0}, {97, 72, 8, 1.0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " at " + std::to_string(c.bits));
        // The second and third planes have half the width, rounded up, so 91 gives 46. Their
        // height is the full height of the picture.
        const int32_t widths[3] = {c.width, (c.width + 1) / 2, (c.width + 1) / 2};
        const size_t sample_bytes = c.bits == 8 ? 1 : 2;
        const uint32_t top = (1u << c.bits) - 1;
        std::vector<uint16_t> buffers[3];  // 16-bit words: every plane at an even address
        std::vector<float> values[3];
        size_t strides[3];
        uint32_t seed = 12345;
        for (int k = 0; k < 3; ++k) {
            // Six bytes of padding follow each row. The number is even, so two-byte samples stay
            // at even addresses in every row: 91 of them make a stride of 188.
            strides[k] = widths[k] * sample_bytes + 6;
            // The byte count is rounded up to whole 16-bit words. The 0xA5 bytes stay in the
            // padding, where they would change the words if the encoder read them as samples.
            buffers[k].assign((strides[k] * static_cast<size_t>(c.height) + 1) / 2, 0xA5A5);
            auto *bytes = reinterpret_cast<uint8_t *>(buffers[k].data());
            for (int32_t r = 0; r < c.height; ++r)
                for (int32_t x = 0; x < widths[k]; ++x) {
                    // A fixed seed and unsigned arithmetic that wraps give the same samples on
                    // every run, so a failure can be repeated.
                    seed = seed * 1103515245u + 12345u;
                    // A smooth picture with noise, over the whole range of the samples.
                    const uint32_t s = std::min(top, (top / 4) + static_cast<uint32_t>(x + r) * top / 2000 +
                                                         (seed >> 16) % (top / 8 + 1));
                    uint8_t *at = bytes + r * strides[k] + x * sample_bytes;
                    if (sample_bytes == 1) {
                        *at = static_cast<uint8_t>(s);
                    } else {
                        const uint16_t word = static_cast<uint16_t>(s);
                        // The sample is stored in the machine's own byte order, which is how the
                        // encoder has to read samples of more than 8 bits.
                        std::memcpy(at, &word, 2);
                    }
                    // Brings every depth to the 8-bit scale, centred on zero: the 10-bit sample
                    // 600 gives 600 / 4 - 128 = 22. Dividing by a power of two is exact for
                    // samples of up to 16 bits, so the reference planes carry no rounding of their
                    // own.
                    values[k].push_back(static_cast<float>(s) / static_cast<float>(1u << (c.bits - 8)) - 128.0f);
                }
        }
        morvel_planes p{};
        p.bits = c.bits;
        p.y = buffers[0].data();
        p.u = buffers[1].data();
        p.v = buffers[2].data();
        p.y_stride = strides[0];
        p.u_stride = strides[1];
        p.v_stride = strides[2];
        // The last row's padding is not needed.
        p.y_size = strides[0] * (c.height - 1) + widths[0] * sample_bytes;
        p.u_size = strides[1] * (c.height - 1) + widths[1] * sample_bytes;
        p.v_size = strides[2] * (c.height - 1) + widths[2] * sample_bytes;
        // The float planes are packed, without the padding of the byte buffers, so the plain
        // widths are passed here and not strides[k].
        const morvel::encode::YuvView own{values[0].data(), values[1].data(), values[2].data(), c.width, c.height,
                                          static_cast<size_t>(widths[0]), static_cast<size_t>(widths[1])};
        Encoder e;
        ASSERT_EQ(morvel_encoder_set_word_order(e.handle, MORVEL_WORDS_NATIVE), MORVEL_OK);
        morvel::encode::TargetRateEncoder sequence;
        morvel::encode::EncoderScratch scratch;
        morvel::encode::TargetRateSettings rate;
        rate.bits_per_pixel = c.target_rate;
        if (c.target_rate > 0) {
            ASSERT_EQ(morvel_encoder_set_target_rate(e.handle, c.target_rate), MORVEL_OK);
            ASSERT_TRUE(morvel::encode::target_rate_begin(sequence, c.width, c.height, rate));
        }
        // At a target rate the same picture is coded three times, so that the second and third
        // also compare the state carried from one picture to the next. At a quality there is none
        // to compare, and one picture is enough.
        for (int picture = 0; picture < (c.target_rate > 0 ? 3 : 1); ++picture) {
            morvel::encode::EncodedPicture expected;
            const morvel::encode::EncodeStatus status =
                c.target_rate > 0 ? morvel::encode::encode_picture_at_rate(sequence, own, {}, scratch, expected)
                                  : morvel::encode::encode_picture(own, morvel::encode::EncoderSettings{}, expected);
            ASSERT_EQ(status, morvel::encode::EncodeStatus::kOk);
            const void *data = nullptr;
            size_t size = 0;
            ASSERT_EQ(morvel_encode_planes(e.handle, &p, static_cast<uint32_t>(c.width),
                                           static_cast<uint32_t>(c.height), &data, &size),
                      MORVEL_OK);
            // The size is asserted first because memcmp reads that many bytes from both sides.
            ASSERT_EQ(size, expected.words.size() * 4);
            EXPECT_EQ(std::memcmp(data, expected.words.data(), size), 0) << "picture " << picture;
        }
    }
}

// What the decoder writes into planes, coded again, is the picture again:
// the two scales are one.
TEST(ApiEncode, PlanesTheDecoderWritesCodeTheSamePicture) {
    const RgbPicture photo = test_photo();
    Encoder e;
    ASSERT_EQ(morvel_encoder_set_quality(e.handle, 100), MORVEL_OK);
    // The words keep the default order, most significant byte first, which is also what the
    // default decode parameters expect, so nothing is swapped in this test.
    const std::vector<uint32_t> words = e.encode(photo);
    morvel_decoder *d = morvel_decoder_create();
    morvel_decode_params params;
    morvel_decode_params_init(&params);
    params.width = static_cast<uint32_t>(photo.width);
    params.height = static_cast<uint32_t>(photo.height);
    for (const uint32_t bits : {8u, 10u}) {
        SCOPED_TRACE(bits);
        morvel_planes p;
        ASSERT_EQ(morvel_planes_layout(params.width, params.height, bits, &p), MORVEL_OK);
        // Vectors of 16-bit words keep the 10-bit samples at even addresses. The extra word covers
        // an odd byte count, which the division by two would cut short.
        std::vector<uint16_t> y(p.y_size / 2 + 1), u(p.u_size / 2 + 1), v(p.v_size / 2 + 1);
        p.y = y.data();
        p.u = u.data();
        p.v = v.data();
        morvel_outcome o;
        ASSERT_EQ(morvel_decode_planes(d, words.data(), words.size() * 4, &params, &p, &o), MORVEL_OK);
        const std::vector<uint8_t> first = decoded_rgb(d, words, params);
        const void *data = nullptr;
        size_t size = 0;
        // The planes go back exactly as the decoder filled them, with the same strides, sizes and
        // depth, so a difference in scale between the two directions would show as a loss.
        ASSERT_EQ(morvel_encode_planes(e.handle, &p, params.width, params.height, &data, &size), MORVEL_OK);
        const std::vector<uint32_t> again(static_cast<const uint32_t *>(data),
                                          static_cast<const uint32_t *>(data) + size / 4);
        const std::vector<uint8_t> second = decoded_rgb(d, again, params);
        ASSERT_EQ(first.size(), second.size());
        double squared = 0;
        for (size_t i = 0; i < first.size(); ++i) squared += std::pow(static_cast<double>(first[i]) - second[i], 2);
        // The peak signal-to-noise ratio over all colour bytes. The limit of 43 dB allows a mean
        // squared error of about 3.3, and 46 dB about 1.6. Identical pictures divide by zero,
        // which gives infinity and passes.
        const double psnr = 10 * std::log10(255.0 * 255.0 * static_cast<double>(first.size()) / squared);
        // The samples' rounding and a second coding at the finest quality.
        EXPECT_GT(psnr, bits == 8 ? 43.0 : 46.0);
    }
    morvel_decoder_destroy(d);
}

TEST(ApiEncode, PlanesThatCannotBeUsedAreRefused) {
    std::vector<uint16_t> samples(720 * 576, 0x8080);
    morvel_planes good{};
    good.bits = 8;
    // All three planes may share one buffer, as the encoder only reads them. It holds 829440
    // bytes, far more than the 360 * 288 that the largest plane claims.
    good.y = good.u = good.v = samples.data();
    good.y_stride = 360;
    good.u_stride = good.v_stride = 180;
    good.y_size = 360 * 288;
    good.u_size = good.v_size = 180 * 288;
    Encoder e;
    const void *data = nullptr;
    size_t size = 0;
    // The unchanged planes must be accepted first. Otherwise a refusal below could come from
    // something other than the one change its case makes.
    ASSERT_EQ(morvel_encode_planes(e.handle, &good, 360, 288, &data, &size), MORVEL_OK);
    struct Case {
        const char *what;
        morvel_status expected;
        uint32_t width, height;
        void (*change)(morvel_planes &);
    } cases[] = {
        {"no U plane", MORVEL_ERROR_NULL_POINTER, 360, 288, [](morvel_planes &p) { p.u = nullptr; }},
        {"7 bits", MORVEL_ERROR_BAD_ARGUMENT, 360, 288, [](morvel_planes &p) { p.bits = 7; }},
        {"17 bits", MORVEL_ERROR_BAD_ARGUMENT, 360, 288, [](morvel_planes &p) { p.bits = 17; }},
        {"narrow", MORVEL_ERROR_BAD_SIZE, 5, 288, [](morvel_planes &) {}},
        {"tall", MORVEL_ERROR_BAD_SIZE, 360, 601, [](morvel_planes &) {}},
        {"short V stride", MORVEL_ERROR_BAD_STRIDE, 360, 288, [](morvel_planes &p) { p.v_stride = 179; }},
        {"16-bit samples in rows of bytes", MORVEL_ERROR_BAD_STRIDE, 360, 288, [](morvel_planes &p) { p.bits = 10; }},
        {"16-bit samples at an odd address", MORVEL_ERROR_BAD_ARGUMENT, 360, 288,
         [](morvel_planes &p) {
             // Rows of 360 bytes are also too short for 360 two-byte samples, so the expected
             // status fixes an order too: the odd address is reported before the stride.
             p.bits = 10;
             p.y = static_cast<uint8_t *>(p.y) + 1;
         }},
        {"huge stride", MORVEL_ERROR_BAD_STRIDE, 360, 288, [](morvel_planes &p) { p.y_stride = SIZE_MAX; }},
        {"short Y plane", MORVEL_ERROR_BUFFER_TOO_SMALL, 360, 288, [](morvel_planes &p) { p.y_size -= 1; }},
        {"odd width's chroma", MORVEL_ERROR_BAD_STRIDE, 361, 288,
         [](morvel_planes &p) {
             // The first plane is made right for 361 pixels, which leaves the other two as the
             // only reason to refuse: they need (361 + 1) / 2 = 181 bytes a row and have 180.
             p.y_stride = 361;
             p.y_size = 361 * 288;
         }},
    };
    for (const Case &c : cases) {
        morvel_planes p = good;
        c.change(p);
        // Marker values that a refused call must leave alone. The pointer is only compared, never
        // followed.
        const void *kept = reinterpret_cast<const void *>(1);
        size_t kept_size = 7;
        EXPECT_EQ(morvel_encode_planes(e.handle, &p, c.width, c.height, &kept, &kept_size), c.expected) << c.what;
        EXPECT_EQ(kept, reinterpret_cast<const void *>(1)) << c.what;
        EXPECT_EQ(kept_size, 7u) << c.what;
    }
    EXPECT_EQ(morvel_encode_planes(nullptr, &good, 360, 288, &data, &size), MORVEL_ERROR_NULL_POINTER);
    EXPECT_EQ(morvel_encode_planes(e.handle, nullptr, 360, 288, &data, &size), MORVEL_ERROR_NULL_POINTER);
    EXPECT_EQ(morvel_encode_planes(e.handle, &good, 360, 288, nullptr, &size), MORVEL_ERROR_NULL_POINTER);
    EXPECT_EQ(morvel_encode_planes(e.handle, &good, 360, 288, &data, nullptr), MORVEL_ERROR_NULL_POINTER);
}

// A full frame's words decode through the C interface into the picture.
TEST(ApiEncode, FullFrameRoundTrip) {
    const RgbPicture photo = test_photo();
    // Every pixel of the photograph is doubled in both directions, so 360 x 288 fills the frame
    // exactly: its last pixel, (719, 575), comes from (359, 287).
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
    // The decoder has to find both fields of the frame in the words, not just one of them.
    EXPECT_EQ(o.fields_read, 2);
    double squared = 0;
    for (size_t i = 0; i < bgr.size(); i += 3)
        for (int c = 0; c < 3; ++c) {
            // The decoder writes B, G, R and the source holds R, G, B, so channel c is compared
            // with 2 - c: blue at bgr[i] with rgb[i + 2].
            const double diff = static_cast<double>(bgr[i + c]) - frame.rgb[i + 2 - c];
            squared += diff * diff;
        }
    const double psnr = 10 * std::log10(255.0 * 255.0 / (squared / static_cast<double>(bgr.size())));
    // 45 dB corresponds to a mean squared error of about 2.1 for each colour byte.
    EXPECT_GT(psnr, 45.0);
}

TEST(ApiEncode, WhatCannotBeUsedIsRefused) {
    const RgbPicture photo = test_photo();
    Encoder e;
    // Every call below gets these same two variables, and each one that reaches them must leave
    // the markers as they are.
    const void *data = reinterpret_cast<const void *>(1);
    size_t size = 7;
    const uint8_t *rgb = photo.rgb.data();
    // This is 1080 * 288 = 311040 bytes, exactly what the picture needs, so n - 1 is the largest
    // size that must be refused.
    const size_t n = photo.rgb.size();
    // The calls run in order while the array is being built, before the loop compares anything.
    // They share one handle, so a bad setting that was stored after all would still be in force at
    // the final encode.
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
    // Destroying a null handle must do nothing. There is no result to check, so the test passes by
    // getting past these calls.
    morvel_encoder_destroy(nullptr);
    morvel_decoder_destroy(nullptr);
}

// The extreme target rates code without failing: the rate control reaches
// what the quantiser allows.
TEST(ApiEncode, ExtremeTargetRatesStillCode) {
    const RgbPicture photo = test_photo();
    // 24 is still accepted, while 24.5 is refused above. At the other end, 0.001 bits a pixel asks
    // for about 104 bits for a picture of 360 x 288.
    for (const double rate : {0.001, 24.0}) {
        Encoder e;
        ASSERT_EQ(morvel_encoder_set_target_rate(e.handle, rate), MORVEL_OK);
        // Three pictures in a row let the rate control react to its own earlier results, not just
        // to its starting state. The helper also expects each call to succeed.
        for (int i = 0; i < 3; ++i) EXPECT_FALSE(e.encode(photo).empty()) << rate;
    }
}

TEST(ApiVersion, IsTheHeadersAndTheProjects) {
    // The number and the text that the library reports must agree with the header's macros, and
    // the text with the project's version as well, so a version raised in only one place fails
    // here.
    EXPECT_EQ(morvel_version(), static_cast<uint32_t>(MORVEL_VERSION));
    const std::string text = std::to_string(MORVEL_VERSION_MAJOR) + "." + std::to_string(MORVEL_VERSION_MINOR) + "." +
                             std::to_string(MORVEL_VERSION_PATCH);
    // One side is a std::string, so the characters are compared and not the pointers.
    EXPECT_EQ(text, morvel_version_string());
    EXPECT_EQ(text, MORVEL_PROJECT_VERSION);
}

}  // namespace
