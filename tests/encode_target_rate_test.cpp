// The target-rate encoder: every field on target from the first of a
// sequence on and right after a cut, at every kind of picture size, within
// its codings; a repeated picture coded once; targets that no widths reach
// end at the end of the scale and say so; sizes and targets it refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "decode/convert.h"
#include "encode/target_rate.h"
#include "pictures/picture_file.h"
#include "tests/support/bitmaps.h"
#include "tests/support/photo.h"

namespace {

using namespace morvel::encode;
using morvel::test::test_photo;

// Picture k of a slow pan across the photograph: a 300 x 240 window moved by
// (2k, k), fitted to the size.
RgbPicture pan_picture(const RgbPicture &photo, int32_t k, int32_t width, int32_t height) {
    RgbPicture window{300, 240, std::vector<uint8_t>(300 * 240 * 3)};
    for (int32_t y = 0; y < 240; ++y)
        std::copy_n(photo.rgb.begin() + ((y + k) * 360 + 2 * k) * 3, 300 * 3, window.rgb.begin() + y * 300 * 3);
    return fit_picture(window, width, height);
}

// Content of another kind altogether (coarse blocks of colour with grain):
// after the photograph, a cut.
RgbPicture grain_picture(int32_t width, int32_t height, uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> grain(-24, 24), base(40, 215);
    RgbPicture p{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 3)};
    std::vector<int> blocks(static_cast<size_t>((width / 16 + 1) * (height / 16 + 1) * 3));
    for (int &b : blocks) b = base(rng);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) {
                const int b = blocks[static_cast<size_t>(((y / 16) * (width / 16 + 1) + x / 16) * 3 + c)];
                p.rgb[(static_cast<size_t>(y) * width + x) * 3 + c] =
                    static_cast<uint8_t>(std::clamp(b + grain(rng), 0, 255));
            }
    return p;
}

bool decodes(const EncodedPicture &e) {
    auto state = morvel::make_decoder_state();
    morvel::set_output_depth(*state, 24);
    std::vector<uint8_t> bits(static_cast<size_t>((24 * e.layout.width + 31) / 32 * 4) * e.layout.height);
    const morvel::DecodeOutcome outcome =
        morvel::decode_with_outcome(*state, e.words.data(), bits.data(), static_cast<uint32_t>(4 * e.words.size()),
                                    {static_cast<uint32_t>(e.layout.width), static_cast<uint32_t>(e.layout.height)}, 0);
    return outcome.status == morvel::DecodeStatus::decoded;
}

// The picture the decoder gives back for an encoding of `picture` at a
// quality, top-down RGB.
RgbPicture decoded_picture(const RgbPicture &picture, double quality) {
    EncoderSettings settings;
    settings.quality = quality;
    EncodedPicture e;
    EXPECT_EQ(encode_picture(picture.view(), settings, e), EncodeStatus::kOk);
    auto state = morvel::make_decoder_state();
    morvel::set_output_depth(*state, 24);
    const uint32_t w = static_cast<uint32_t>(picture.width), h = static_cast<uint32_t>(picture.height);
    std::vector<uint8_t> bits(morvel::test::bitmap_bytes(w, h, 24));
    morvel::decode_with_outcome(*state, e.words.data(), bits.data(), static_cast<uint32_t>(4 * e.words.size()), {w, h},
                                0);
    RgbPicture out{picture.width, picture.height, std::vector<uint8_t>(picture.rgb.size())};
    for (uint32_t r = 0; r < h; ++r)
        for (uint32_t x = 0; x < w; ++x) {
            const morvel::PixelBgr p = morvel::test::pixel_at(bits.data(), w, h, 24, x, r);
            uint8_t *q = &out.rgb[(static_cast<size_t>(r) * w + x) * 3];
            q[0] = p.r;
            q[1] = p.g;
            q[2] = p.b;
        }
    return out;
}

struct RateCase {
    int32_t width, height;
    double target;
    double rounding;  // the quantiser's; the loop measures whatever it gives
};

class TargetRateSequence : public ::testing::TestWithParam<RateCase> {};

// Four pictures of a pan, a cut to content of another kind, shown three times:
// every field within +-2% of the target, the first and the one after the cut
// included (each begun from the rate model alone), in at most three codings
// per field on average.
TEST_P(TargetRateSequence, EveryFieldOnTargetTheFirstAndAfterACutIncluded) {
    const RateCase c = GetParam();
    const RgbPicture photo = test_photo();
    TargetRateEncoder encoder;
    EncoderScratch scratch;
    ASSERT_TRUE(target_rate_begin(encoder, c.width, c.height, {.bits_per_pixel = c.target}));
    EncoderSettings settings;
    settings.rounding = c.rounding;
    constexpr int32_t kPan = 4, kPictures = 7;
    int32_t fields = 0, codings = 0;
    double sum_abs = 0.0;
    for (int32_t k = 0; k < kPictures; ++k) {
        SCOPED_TRACE(k);
        const RgbPicture picture =
            k < kPan ? pan_picture(photo, k, c.width, c.height) : grain_picture(c.width, c.height, 1);
        EncodedPicture out;
        std::vector<FieldRate> rates;
        ASSERT_EQ(encode_picture_at_rate(encoder, picture.view(), settings, scratch, out, &rates), EncodeStatus::kOk);
        ASSERT_EQ(rates.size(), out.fields.size());
        double field_bits = 0.0;
        for (size_t f = 0; f < rates.size(); ++f) {
            const FieldRate &r = rates[f];
            EXPECT_NEAR(r.measured_bpp, c.target, 0.02 * c.target) << "field " << f;
            EXPECT_EQ(r.outcome, RateOutcome::kOnTarget);
            EXPECT_LE(r.codings, encoder.settings.max_codings);
            EXPECT_EQ(r.restarted, (k == 0 || k == kPan) && f == 0) << "field " << f;
            EXPECT_DOUBLE_EQ(r.measured_bpp,
                             32.0 * static_cast<double>(out.fields[f].word_count) / (c.width * out.layout.field_rows));
            field_bits += 32.0 * static_cast<double>(out.fields[f].word_count);
            ++fields;
            codings += r.codings;
            sum_abs += std::fabs(r.measured_bpp / c.target - 1.0);
        }
        EXPECT_EQ(field_bits, 32.0 * static_cast<double>(out.words.size()));
        EXPECT_NEAR(out.bits_per_pixel(), c.target, 0.02 * c.target);
        if (k == 0 || k == kPan) {
            EXPECT_TRUE(decodes(out));
        }
    }
    EXPECT_LE(codings, 3 * fields);
    EXPECT_LE(sum_abs / fields, 0.01);
}

// Full frames of two fields; sizes whose decoder leaves one to four levels
// out; a size of no picture type; a dead-zone quantiser.
INSTANTIATE_TEST_SUITE_P(
    Sizes, TargetRateSequence,
    ::testing::Values(RateCase{720, 576, 1.0, kRoundToNearest}, RateCase{360, 288, 0.5, kRoundToNearest},
                      RateCase{360, 288, 3.0, kRoundToNearest}, RateCase{360, 288, 1.5, 0.35},
                      RateCase{180, 144, 1.0, kRoundToNearest}, RateCase{90, 72, 2.0, kRoundToNearest},
                      RateCase{45, 36, 4.0, kRoundToNearest}, RateCase{250, 170, 1.0, kRoundToNearest}));

// The same picture again: the correction the last coding taught carries
// over, so each further picture takes one coding.
TEST(TargetRate, ARepeatedPictureTakesOneCoding) {
    const RgbPicture photo = test_photo();
    TargetRateEncoder encoder;
    EncoderScratch scratch;
    ASSERT_TRUE(target_rate_begin(encoder, 360, 288, {.bits_per_pixel = 1.5}));
    EncodedPicture first, again;
    std::vector<FieldRate> rates;
    ASSERT_EQ(encode_picture_at_rate(encoder, photo.view(), EncoderSettings{}, scratch, first, &rates),
              EncodeStatus::kOk);
    for (int k = 0; k < 3; ++k) {
        ASSERT_EQ(encode_picture_at_rate(encoder, photo.view(), EncoderSettings{}, scratch, again, &rates),
                  EncodeStatus::kOk);
        ASSERT_EQ(rates.size(), 1u);
        EXPECT_EQ(rates[0].codings, 1);
        EXPECT_FALSE(rates[0].restarted);
        EXPECT_NEAR(rates[0].measured_bpp, 1.5, 0.01 * 1.5);
    }
}

// Targets that no widths reach: a flat picture has almost nothing to code,
// and no picture codes below its headers or beyond its finest widths. The
// field is then coded at the end of the scale, in few codings, and the
// outcome says so; the words still decode.
TEST(TargetRate, UnreachableTargetsEndAtTheEndOfTheScaleAndSaySo) {
    const RgbPicture photo = test_photo();
    RgbPicture flat{360, 288, std::vector<uint8_t>(360 * 288 * 3)};
    for (size_t i = 0; i < flat.rgb.size(); ++i) flat.rgb[i] = static_cast<uint8_t>(i % 3 == 0 ? 200 : 90);
    struct Case {
        const char *name;
        const RgbPicture *picture;
        double target;
        RateOutcome outcome;
    };
    for (const Case &c : {Case{"flat colour", &flat, 1.0, RateOutcome::kTargetTooHigh},
                          Case{"beyond the finest widths", &photo, 200.0, RateOutcome::kTargetTooHigh},
                          Case{"below the headers", &photo, 0.001, RateOutcome::kTargetTooLow}}) {
        SCOPED_TRACE(c.name);
        TargetRateEncoder encoder;
        EncoderScratch scratch;
        ASSERT_TRUE(target_rate_begin(encoder, 360, 288, {.bits_per_pixel = c.target}));
        for (int k = 0; k < 2; ++k) {
            EncodedPicture out;
            std::vector<FieldRate> rates;
            ASSERT_EQ(encode_picture_at_rate(encoder, c.picture->view(), EncoderSettings{}, scratch, out, &rates),
                      EncodeStatus::kOk);
            ASSERT_EQ(rates.size(), 1u);
            EXPECT_EQ(rates[0].outcome, c.outcome);
            EXPECT_LE(rates[0].codings, 3);
            const bool too_high = c.outcome == RateOutcome::kTargetTooHigh;
            EXPECT_EQ(rates[0].quality, too_high ? encoder.finest_quality : encoder.coarsest_quality);
            EXPECT_EQ(rates[0].measured_bpp < c.target, too_high);
            EXPECT_TRUE(decodes(out));
        }
    }
}

// The codings a field may take bound the loop (the budget and, for a field
// still outside twice the tolerance, the extra codings); with one, the first
// guess stands. No coding of 0.71 bpp at this size is a whole number of
// words, so none lands exactly.
TEST(TargetRate, MaxCodingsBoundsTheCodings) {
    const RgbPicture photo = test_photo();
    for (auto [max_codings, extra_codings] : {std::pair{1, 0}, {2, 0}, {2, 3}}) {
        TargetRateEncoder encoder;
        EncoderScratch scratch;
        ASSERT_TRUE(target_rate_begin(
            encoder, 360, 288,
            {.bits_per_pixel = 0.71, .max_codings = max_codings, .tolerance = 0.0, .extra_codings = extra_codings}));
        for (int32_t k = 0; k < 3; ++k) {
            EncodedPicture out;
            std::vector<FieldRate> rates;
            ASSERT_EQ(encode_picture_at_rate(encoder, pan_picture(photo, k, 360, 288).view(), EncoderSettings{},
                                             scratch, out, &rates),
                      EncodeStatus::kOk);
            EXPECT_EQ(rates[0].codings, max_codings + extra_codings);
            EXPECT_EQ(rates[0].outcome, RateOutcome::kClosest);
            EXPECT_NEAR(rates[0].measured_bpp, 0.71, 0.5 * 0.71);
        }
    }
}

// A picture decoded from a field and coded again: near the quality it was
// coded at, its coefficients settle on the old bins, so its rate stays flat
// and then jumps with the quality, which the model cannot follow. The extra
// codings close in on the bracket the budget leaves.
TEST(TargetRate, APictureCodedBeforeReachesTheTarget) {
    const RgbPicture again = decoded_picture(test_photo(), 50.0);
    for (double target : {0.8, 1.0, 2.0, 3.0}) {
        SCOPED_TRACE(target);
        TargetRateEncoder encoder;
        EncoderScratch scratch;
        ASSERT_TRUE(target_rate_begin(encoder, 360, 288, {.bits_per_pixel = target}));
        EncodedPicture out;
        std::vector<FieldRate> rates;
        ASSERT_EQ(encode_picture_at_rate(encoder, again.view(), EncoderSettings{}, scratch, out, &rates),
                  EncodeStatus::kOk);
        EXPECT_NEAR(rates[0].measured_bpp, target, 0.02 * target);
        EXPECT_LE(rates[0].codings, encoder.settings.max_codings + encoder.settings.extra_codings);
    }
}

TEST(TargetRate, RefusesSizesAndTargetsItCannotCode) {
    TargetRateEncoder encoder;
    EncoderScratch scratch;
    const RgbPicture photo = test_photo();
    EncodedPicture out;
    EXPECT_EQ(encode_picture_at_rate(encoder, photo.view(), EncoderSettings{}, scratch, out), EncodeStatus::kBadSize);
    EXPECT_FALSE(target_rate_begin(encoder, 5, 100, {.bits_per_pixel = 1.0}));
    EXPECT_FALSE(target_rate_begin(encoder, 801, 600, {.bits_per_pixel = 1.0}));
    for (double target : {0.0, -1.0, std::nan(""), HUGE_VAL})
        EXPECT_FALSE(target_rate_begin(encoder, 360, 288, {.bits_per_pixel = target})) << target;
    ASSERT_TRUE(target_rate_begin(encoder, 720, 576, {.bits_per_pixel = 1.0}));
    EXPECT_EQ(encode_picture_at_rate(encoder, photo.view(), EncoderSettings{}, scratch, out), EncodeStatus::kBadSize);
    EXPECT_EQ(encode_picture_at_rate(encoder, RgbView{nullptr, 720, 576, 720 * 3}, EncoderSettings{}, scratch, out),
              EncodeStatus::kBadInput);
}

}  // namespace
