// Fields from the encoder through the decoder, as a host calls it
// (convertvb of the built module: libmorvel.so natively, morvel.dll under
// Wine): the committed photograph at every picture type, the full frame's
// row order, reduced types as downscaled pictures, flat pictures as absent
// bands, sizes the decoder refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "decode/convert.h"
#include "encode/encoder.h"
#include "encode/target_rate.h"
#include "pictures/picture_file.h"
#include "tests/support/module.h"
#include "tests/support/photo.h"

namespace {

using namespace morvel::encode;
using morvel::test::test_photo;

// The committed photograph as a full frame: each pixel of it covers 2 x 2.
RgbPicture test_frame() {
    const RgbPicture small = test_photo();
    RgbPicture f{720, 576, std::vector<uint8_t>(720 * 576 * 3)};
    for (int32_t y = 0; y < 576; ++y)
        for (int32_t x = 0; x < 720; ++x)
            for (int c = 0; c < 3; ++c) f.rgb[(y * 720 + x) * 3 + c] = small.rgb[((y / 2) * 360 + x / 2) * 3 + c];
    return f;
}

// Decodes through the module's convertvb at 24 bits into a top-down picture.
RgbPicture decode(const std::vector<uint32_t> &words, uint32_t type, int32_t width, int32_t height) {
    const uint32_t row = (24 * static_cast<uint32_t>(width) + 31) / 32 * 4;
    std::vector<uint8_t> bits(static_cast<size_t>(row) * height, 0);
    EXPECT_EQ(MORVEL_EXPORTED(convertvb)(words.data(), bits.data(), static_cast<uint32_t>(4 * words.size()), type, 24),
              0);
    RgbPicture out{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 3)};
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t *src = bits.data() + static_cast<size_t>(height - 1 - y) * row;
        for (int32_t x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) out.rgb[(static_cast<size_t>(y) * width + x) * 3 + c] = src[3 * x + 2 - c];
    }
    return out;
}

// Averages blocks of fx x fy pixels of rows first_row, first_row + step, ...
RgbPicture box_downscale(const RgbPicture &in, int32_t first_row, int32_t step, int32_t fx, int32_t fy) {
    const int32_t rows = (in.height - first_row + step - 1) / step;
    RgbPicture out{in.width / fx, rows / fy, {}};
    out.rgb.resize(static_cast<size_t>(out.width) * out.height * 3);
    for (int32_t y = 0; y < out.height; ++y)
        for (int32_t x = 0; x < out.width; ++x)
            for (int c = 0; c < 3; ++c) {
                int sum = 0;
                for (int32_t j = 0; j < fy; ++j)
                    for (int32_t i = 0; i < fx; ++i)
                        sum += in.rgb[((first_row + (y * fy + j) * step) * in.width + x * fx + i) * 3 + c];
                out.rgb[(static_cast<size_t>(y) * out.width + x) * 3 + c] =
                    static_cast<uint8_t>((sum + fx * fy / 2) / (fx * fy));
            }
    return out;
}

EncodedPicture encode(const RgbPicture &p, double quality, Tune tune = Tune::kPerceptual) {
    EncoderSettings s;
    s.quality = quality;
    s.tune = tune;
    EncodedPicture out;
    EXPECT_EQ(encode_picture(p.view(), s, out), EncodeStatus::kOk);
    return out;
}

// The committed photograph at its own size (picture type 1, one field whose
// decoder leaves level 0 out) and as a full frame (type 0, two fields): the
// rates and PSNRs that the table of docs/encoder.md lists for it, for each
// tune (psnr's are the encoder's figures before the perceptual choices).
struct ReportedPoint {
    Tune tune;
    bool frame;
    double quality;
    double bpp;
    double psnr;
};

class EncodeReportedQuality : public ::testing::TestWithParam<ReportedPoint> {};

TEST_P(EncodeReportedQuality, DecodesAtTheReportedPsnr) {
    const ReportedPoint r = GetParam();
    const RgbPicture original = r.frame ? test_frame() : test_photo();
    const EncodedPicture e = encode(original, r.quality, r.tune);
    const RgbPicture decoded = decode(e.words, r.frame ? 0 : 1, original.width, original.height);
    EXPECT_NEAR(e.bits_per_pixel(), r.bpp, 0.0005);
    EXPECT_NEAR(psnr(decoded, original), r.psnr, 0.005);
}

INSTANTIATE_TEST_SUITE_P(
    TestPhotograph, EncodeReportedQuality,
    ::testing::Values(ReportedPoint{Tune::kPsnr, false, 40, 0.5188, 35.226},
                      ReportedPoint{Tune::kPsnr, false, 60, 1.9824, 42.339},
                      ReportedPoint{Tune::kPsnr, false, 80, 5.9015, 45.600},
                      ReportedPoint{Tune::kPsnr, true, 40, 0.3713, 36.263},
                      ReportedPoint{Tune::kPsnr, true, 60, 1.6889, 44.367},
                      ReportedPoint{Tune::kPsnr, true, 80, 5.7511, 53.350},
                      ReportedPoint{Tune::kPerceptual, false, 40, 0.4389, 33.734},
                      ReportedPoint{Tune::kPerceptual, false, 60, 1.7022, 41.289},
                      ReportedPoint{Tune::kPerceptual, false, 80, 5.4951, 45.477},
                      ReportedPoint{Tune::kPerceptual, true, 40, 0.3130, 34.698},
                      ReportedPoint{Tune::kPerceptual, true, 60, 1.4358, 42.969},
                      ReportedPoint{Tune::kPerceptual, true, 80, 5.3377, 52.520}));

// The words of each tune, pinned: tune psnr's are the words the encoder wrote
// before the perceptual choices, at both efforts, at a quality and at a
// target rate (three pictures of a sequence), one field and a frame.
uint64_t fnv1a(const std::vector<uint32_t> &words) {
    uint64_t h = 1469598103934665603ull;
    for (uint32_t w : words)
        for (int b = 0; b < 4; ++b) {
            h ^= (w >> (8 * b)) & 0xFF;
            h *= 1099511628211ull;
        }
    return h;
}

TEST(EncodeTune, WordsArePinned) {
    struct Pinned {
        Tune tune;
        bool frame;
        int effort;
        double quality;  // 0: at 1 bit per pixel
        uint64_t hash;
    };
    const Pinned pinned[] = {
        {Tune::kPsnr, false, 1, 40, 0x2e1d50ad6398a426ull},       {Tune::kPsnr, false, 1, 60, 0x82c471c76d44602dull},
        {Tune::kPsnr, false, 1, 80, 0x38223bf42dcb9fdbull},       {Tune::kPsnr, false, 2, 40, 0x04eef125ba682ea2ull},
        {Tune::kPsnr, false, 2, 60, 0x2d176a42c66cdb5cull},       {Tune::kPsnr, false, 2, 80, 0xe780da9270eace52ull},
        {Tune::kPsnr, true, 1, 40, 0xda66e8328f6fdae3ull},        {Tune::kPsnr, true, 1, 60, 0xf477c04ea9a1278full},
        {Tune::kPsnr, true, 1, 80, 0x118764f882010bc3ull},        {Tune::kPsnr, true, 2, 40, 0xa3b75e773cd89cdbull},
        {Tune::kPsnr, true, 2, 60, 0xe438b7ce038197b3ull},        {Tune::kPsnr, true, 2, 80, 0x842c93755c5d192full},
        {Tune::kPsnr, false, 1, 0, 0x13023a87319443f7ull},        {Tune::kPsnr, true, 1, 0, 0x27aec31053feb6a6ull},
        {Tune::kPerceptual, false, 1, 40, 0xb415109d6f675434ull}, {Tune::kPerceptual, false, 1, 60, 0x8d9650ee8e6d0261ull},
        {Tune::kPerceptual, false, 1, 80, 0x32a1910ba15e0471ull}, {Tune::kPerceptual, false, 2, 40, 0x9fc3118e78a5836bull},
        {Tune::kPerceptual, false, 2, 60, 0xda3f03866d1fdcd4ull}, {Tune::kPerceptual, false, 2, 80, 0x8aa8c2993cb49edcull},
        {Tune::kPerceptual, true, 1, 40, 0x526df57d13a3c72dull},  {Tune::kPerceptual, true, 1, 60, 0x3720e3d432bf7aebull},
        {Tune::kPerceptual, true, 1, 80, 0x3c32e7110e5995efull},  {Tune::kPerceptual, true, 2, 40, 0x38f17f3762265c8bull},
        {Tune::kPerceptual, true, 2, 60, 0x280892d10b0da1fbull},  {Tune::kPerceptual, true, 2, 80, 0x03e984cf9e4c7283ull},
        {Tune::kPerceptual, false, 1, 0, 0x4516c5e2c555ba5dull},  {Tune::kPerceptual, true, 1, 0, 0xbf5d81c1b20977f8ull},
    };
    const RgbPicture small = test_photo(), frame = test_frame();
    // One scratch for every case: what the last picture left there changes
    // no word of the next.
    EncoderScratch scratch;
    for (const Pinned &p : pinned) {
        const RgbPicture &picture = p.frame ? frame : small;
        EncoderSettings s;
        s.tune = p.tune;
        s.effort = p.effort;
        uint64_t hash = 0;
        if (p.quality > 0) {
            s.quality = p.quality;
            EncodedPicture out;
            ASSERT_EQ(encode_picture(picture.view(), s, scratch, out), EncodeStatus::kOk);
            hash = fnv1a(out.words);
        } else {
            TargetRateEncoder enc;
            ASSERT_TRUE(target_rate_begin(enc, picture.width, picture.height, {.bits_per_pixel = 1.0}));
            for (int k = 0; k < 3; ++k) {
                EncodedPicture out;
                ASSERT_EQ(encode_picture_at_rate(enc, picture.view(), s, scratch, out), EncodeStatus::kOk);
                hash = hash * 31 + fnv1a(out.words);
            }
        }
        EXPECT_EQ(hash, p.hash) << (p.tune == Tune::kPsnr ? "psnr" : "perceptual") << (p.frame ? " frame" : " field")
                                << " effort " << p.effort << " quality " << p.quality;
    }
}

// The scratch an encoder keeps between pictures holds nothing a picture's
// words depend on: pictures of other sizes, tunes and efforts coded in it
// before, a sequence at a target rate among them, leave the words as a fresh
// scratch gives them.
TEST(EncodeScratch, WhatEarlierPicturesLeftChangesNoWord) {
    const RgbPicture small = test_photo(), frame = test_frame();
    const RgbPicture tiny{90, 72, std::vector<uint8_t>(small.rgb.begin(), small.rgb.begin() + 90 * 72 * 3)};
    struct Step {
        const RgbPicture *picture;
        Tune tune;
        int effort;
        double quality;  // 0: at 1 bit per pixel
    };
    const Step steps[] = {{&frame, Tune::kPerceptual, 2, 70}, {&small, Tune::kPsnr, 1, 30},
                          {&tiny, Tune::kPerceptual, 1, 0},   {&frame, Tune::kPerceptual, 1, 0},
                          {&small, Tune::kPerceptual, 2, 90}, {&frame, Tune::kPsnr, 1, 50}};
    EncoderScratch kept;
    for (const Step &step : steps) {
        SCOPED_TRACE(step.picture->width);
        EncoderSettings s;
        s.tune = step.tune;
        s.effort = step.effort;
        s.quality = step.quality;
        EncodedPicture in_kept, in_fresh;
        if (step.quality > 0) {
            EncoderScratch fresh;
            ASSERT_EQ(encode_picture(step.picture->view(), s, kept, in_kept), EncodeStatus::kOk);
            ASSERT_EQ(encode_picture(step.picture->view(), s, fresh, in_fresh), EncodeStatus::kOk);
        } else {
            TargetRateEncoder a, b;
            ASSERT_TRUE(target_rate_begin(a, step.picture->width, step.picture->height, {.bits_per_pixel = 1.0}));
            b = a;
            EncoderScratch fresh;
            ASSERT_EQ(encode_picture_at_rate(a, step.picture->view(), s, kept, in_kept), EncodeStatus::kOk);
            ASSERT_EQ(encode_picture_at_rate(b, step.picture->view(), s, fresh, in_fresh), EncodeStatus::kOk);
        }
        EXPECT_EQ(in_kept.words, in_fresh.words);
    }
}

// A frame's luma share at coarse rates: level 0 (the field's finest detail
// along its lines) coarser, the bands of levels 1 and 2 whose detail is
// across the lines alone finer, every other band as the rule makes it; the
// same widths as the rule at fine rates, for one-field pictures and for tune
// psnr.
TEST(EncodeTune, FrameLumaShareMovesBitsToDetailAcrossLinesAtCoarseRates) {
    const PictureLayout frame = *picture_layout(720, 576), field = *picture_layout(720, 288);
    EncoderSettings perceptual, psnr;
    psnr.tune = Tune::kPsnr;
    constexpr int kAlongLines = 0, kAcrossLinesLevel1 = 9, kAcrossLinesLevel2 = 18;
    struct Case {
        const EncoderSettings *settings;
        const PictureLayout *layout;
        double quality;
        bool shaped;
    };
    const Case cases[] = {{&perceptual, &frame, 20, true}, {&perceptual, &frame, 85, false},
                          {&perceptual, &field, 20, false}, {&psnr, &frame, 20, false}};
    for (const Case &c : cases) {
        const BandWidths widths = settings_bin_widths(*c.settings, c.quality, *c.layout);
        const BandWidths rule = quality_bin_widths(c.quality, c.layout->omitted_levels, chroma_share(*c.settings));
        for (int band = 0; band < kBands; ++band) {
            double factor = 1.0;
            if (c.shaped && band == kAlongLines) factor = perceptual.perceptual.luma.along_lines;
            if (c.shaped && (band == kAcrossLinesLevel1 || band == kAcrossLinesLevel2))
                factor = perceptual.perceptual.luma.across_lines;
            EXPECT_NEAR(widths[band], rule[band] * factor, 1.0)
                << "band " << band << " quality " << c.quality << (c.layout->full_frame ? " frame" : " field");
        }
    }
    EXPECT_GT(perceptual.perceptual.luma.along_lines, 1.0);
    EXPECT_LT(perceptual.perceptual.luma.across_lines, 1.0);
}

// The two fields of a frame decided together: where the second field's
// coefficients lie within a bin width of the first's, its coarse bands take
// the first field's values, so that the two fields' errors agree: of the
// values that part when each field is decided alone, few remain. A frame
// whose two fields are the same smooth picture but for a small offset of the
// luma in the second: the luma's low band differs everywhere by a third of
// its bin width.
TEST(EncodeTune, SecondFieldOfAFrameTakesTheFirstFieldsValuesWhereTheyAgree) {
    constexpr int32_t kWidth = 720, kHeight = 576, kChroma = kWidth / 2;
    EncoderSettings s;
    s.quality = 40;
    const auto analysed = [&](float offset, std::vector<AnalysedField> &fields, PictureLayout &layout) {
        std::vector<float> y(static_cast<size_t>(kWidth) * kHeight), u(static_cast<size_t>(kChroma) * kHeight), v(u);
        for (int32_t row = 0; row < kHeight; ++row) {
            const float r = static_cast<float>(row / 2);  // the row within its field
            for (int32_t x = 0; x < kWidth; ++x)
                y[static_cast<size_t>(row) * kWidth + x] = 60.0f * std::sin(0.05f * x + 0.07f * r) +
                                                            20.0f * std::sin(0.31f * x) * std::cos(0.23f * r) +
                                                            (row % 2 == 0 ? offset : 0.0f);
            for (int32_t x = 0; x < kChroma; ++x) {
                u[static_cast<size_t>(row) * kChroma + x] = 10.0f * std::sin(0.03f * x);
                v[static_cast<size_t>(row) * kChroma + x] = 8.0f * std::cos(0.02f * r);
            }
        }
        const YuvView view{y.data(), u.data(), v.data(), kWidth, kHeight, kWidth, kChroma};
        FieldPlanes planes;
        ASSERT_EQ(analyse_picture(view, planes, fields, layout), EncodeStatus::kOk);
        ASSERT_EQ(fields.size(), 2u);
    };
    std::vector<AnalysedField> fields;
    PictureLayout layout;
    analysed(1.0f, fields, layout);
    constexpr int kLumaLow = 39;
    const BandWidths widths = settings_bin_widths(s, s.quality, layout);
    const float gain = fields[1].bands[kLumaLow][0] - fields[0].bands[kLumaLow][0];
    analysed(static_cast<float>(widths[kLumaLow]) / 256.0f / 3.0f / gain, fields, layout);

    const auto differing = [&](const EncoderSettings &settings) {
        CodedValues first, second;
        EncoderScratch scratch;
        std::vector<uint32_t> words;
        write_field(fields[0], widths, settings, scratch, words, &first);
        const FieldPartner partner =
            decides_fields_together(settings, layout) ? FieldPartner{&fields[0], &first} : FieldPartner{};
        write_field(fields[1], widths, settings, scratch, words, &second, partner);
        size_t differ = 0;
        EXPECT_FALSE(first.values[kLumaLow].empty());
        for (size_t k = 0; k < first.values[kLumaLow].size(); ++k)
            differ += first.values[kLumaLow][k] != second.values[kLumaLow][k];
        return differ;
    };
    EncoderSettings apart = s;
    apart.perceptual.coherence = 0.0;
    // (A few values still part where the decisions weigh their runs apart.)
    const size_t alone = differing(apart), together = differing(s);
    EXPECT_GT(alone, 40u);
    EXPECT_LT(4 * together, alone);
}

// The picture at the finest quality whose coding stays within the rate.
struct RatePoint {
    double bpp, psnr;
};

RatePoint point_at(const RgbPicture &p, EncoderSettings settings, double rate) {
    double lo = 0.0, hi = 100.0;
    EncoderScratch scratch;
    EncodedPicture out;
    for (int step = 0; step < 16; ++step) {
        settings.quality = (lo + hi) / 2.0;
        EXPECT_EQ(encode_picture(p.view(), settings, scratch, out), EncodeStatus::kOk);
        (out.bits_per_pixel() <= rate ? lo : hi) = settings.quality;
    }
    settings.quality = lo;
    encode_picture(p.view(), settings, scratch, out);
    return {out.bits_per_pixel(), psnr(decode(out.words, 1, p.width, p.height), p)};
}

// At the same rate the default quantiser (rate-distortion decisions on a
// slightly widened zero bin) gives a clearly better PSNR than rounding to
// nearest, and than the best dead zone without the decisions; effort 2 at
// least as good as the default; all of them tuned for PSNR.
TEST(EncodeRateDistortion, DefaultsBeatPlainRoundingAtTheSameRate) {
    const RgbPicture photo = test_photo();
    EncoderSettings plain, dead_zone, thorough, defaults;
    for (EncoderSettings *s : {&plain, &dead_zone, &thorough, &defaults}) s->tune = Tune::kPsnr;
    plain.lambda = dead_zone.lambda = 0.0;
    plain.rounding = kRoundToNearest;
    dead_zone.rounding = 0.38;
    thorough.effort = 2;
    for (double rate : {0.5, 2.0}) {
        const RatePoint p = point_at(photo, plain, rate), z = point_at(photo, dead_zone, rate);
        const RatePoint d = point_at(photo, defaults, rate), t = point_at(photo, thorough, rate);
        EXPECT_GT(z.psnr, p.psnr + 0.15) << rate;
        EXPECT_GT(d.psnr, p.psnr + 0.35) << rate;
        EXPECT_GT(d.psnr, z.psnr + 0.15) << rate;
        EXPECT_GT(t.psnr, d.psnr - 0.02) << rate;
        for (const RatePoint &x : {p, z, d, t}) EXPECT_NEAR(x.bpp, rate, 0.03 * rate);
    }
}

// Every picture type decodes a picture of its own size coded by the encoder;
// a finer quality gives more bits and a better picture.
struct TypeCase {
    uint32_t type;
    int32_t width, height;
};

class EncodeEveryType : public ::testing::TestWithParam<TypeCase> {};

TEST_P(EncodeEveryType, PictureOfTheTypesSizeComesBack) {
    const TypeCase t = GetParam();
    const RgbPicture original = fit_picture(test_photo(), t.width, t.height);
    double last_bpp = 0.0, last_psnr = 0.0;
    for (double quality : {30.0, 60.0, 90.0}) {
        const EncodedPicture e = encode(original, quality);
        EXPECT_EQ(e.fields.size(), t.type == 0 || t.type == 10 ? 2u : 1u);
        const double p = psnr(decode(e.words, t.type, t.width, t.height), original);
        EXPECT_GT(e.bits_per_pixel(), last_bpp) << quality;
        EXPECT_GT(p, last_psnr) << quality;
        last_bpp = e.bits_per_pixel();
        last_psnr = p;
    }
    EXPECT_GT(last_psnr, 36.0);
}

INSTANTIATE_TEST_SUITE_P(Types, EncodeEveryType,
                         ::testing::Values(TypeCase{0, 720, 576}, TypeCase{1, 360, 288}, TypeCase{2, 180, 144},
                                           TypeCase{3, 90, 72}, TypeCase{4, 45, 36}, TypeCase{10, 720, 486},
                                           TypeCase{11, 360, 243}, TypeCase{12, 180, 122}, TypeCase{13, 90, 61},
                                           TypeCase{14, 45, 31}));

// The first field holds the rows 1, 3, 5, ... of a full frame (counted from 0
// at the top) and the second field rows 0, 2, 4, ...: a frame of dark odd rows
// and bright even rows decodes as the same stripes, not swapped.
TEST(EncodeFullFrame, FieldsHoldOddRowsThenEvenRows) {
    RgbPicture stripes{720, 576, std::vector<uint8_t>(720 * 576 * 3)};
    for (int32_t y = 0; y < 576; ++y)
        for (int32_t x = 0; x < 720 * 3; ++x) stripes.rgb[y * 720 * 3 + x] = y % 2 ? 40 : 200;
    const EncodedPicture e = encode(stripes, 70);
    ASSERT_EQ(e.fields.size(), 2u);
    EXPECT_EQ(e.fields[1].first_word, e.fields[0].word_count);
    const RgbPicture decoded = decode(e.words, 0, 720, 576);
    for (int32_t y : {0, 1, 2, 287, 288, 574, 575})
        EXPECT_NEAR(decoded.rgb[(y * 720 + 360) * 3], y % 2 ? 40 : 200, 2) << "row " << y;
}

// A reduced type decodes the first field of a full frame without its finest
// levels: the picture looks like that field scaled down by box averaging.
TEST(EncodeFullFrame, ReducedTypesLookLikeDownscaledFields) {
    const RgbPicture frame = test_frame();
    const EncodedPicture e = encode(frame, 85);
    struct Reduced {
        uint32_t type;
        int32_t fx, fy;
        double min_psnr;
    };
    for (const Reduced r :
         {Reduced{1, 2, 1, 30.0}, Reduced{2, 4, 2, 27.0}, Reduced{3, 8, 4, 25.0}, Reduced{4, 16, 8, 24.0}}) {
        const RgbPicture expected = box_downscale(frame, 1, 2, r.fx, r.fy);
        const RgbPicture decoded = decode(e.words, r.type, expected.width, expected.height);
        EXPECT_GT(psnr(decoded, expected), r.min_psnr) << "type " << r.type;
    }
}

// A flat picture needs only its low bands: every other band is written absent
// (code 143), and the colour comes back exactly.
TEST(EncodeBands, FlatPictureCodesHighBandsAbsent) {
    RgbPicture flat{180, 144, {}};
    for (int i = 0; i < 180 * 144; ++i) flat.rgb.insert(flat.rgb.end(), {90, 140, 60});
    const EncodedPicture e = encode(flat, 60);
    for (int band = 0; band < 39; ++band) EXPECT_EQ(e.fields[0].band_codes[band], 143) << band;
    const RgbPicture decoded = decode(e.words, 2, 180, 144);
    EXPECT_EQ(decoded.rgb, flat.rgb);
}

// Explicit bin widths are written as given; a width of 0 writes the band
// absent, and a picture of only its low bands is a blurred but valid picture.
TEST(EncodeBands, ExplicitWidthsAreWrittenAsGiven) {
    const RgbPicture original = test_photo();
    EncoderSettings s;
    BandWidths widths{};
    widths[39] = widths[40] = widths[41] = 0x0180;
    widths[36] = 0x0300;
    s.bin_widths = widths;
    EncodedPicture e;
    ASSERT_EQ(encode_picture(original.view(), s, e), EncodeStatus::kOk);
    EXPECT_EQ(e.fields[0].bin_widths[36], 0x0300);
    EXPECT_EQ(e.fields[0].bin_widths[39], 0x0180);
    EXPECT_EQ(e.fields[0].band_codes[20], 143);
    const double p = psnr(decode(e.words, 1, 360, 288), original);
    EXPECT_GT(p, 15.0);
    EXPECT_LT(p, 30.0);
}

TEST(EncodePicture, RefusesSizesAndInputsTheDecoderCannotTake) {
    std::vector<uint8_t> rgb(801 * 601 * 3, 0);
    EncodedPicture e;
    for (auto [w, h] :
         {std::pair{5, 100}, std::pair{801, 100}, std::pair{100, 5}, std::pair{100, 601}, std::pair{-1, 100}}) {
        const RgbView v{rgb.data(), w, h, 3 * 801};
        EXPECT_EQ(encode_picture(v, EncoderSettings{}, e), EncodeStatus::kBadSize) << w << "x" << h;
    }
    EXPECT_EQ(encode_picture(RgbView{nullptr, 100, 100, 300}, EncoderSettings{}, e), EncodeStatus::kBadInput);
    EXPECT_EQ(encode_picture(RgbView{rgb.data(), 100, 100, 200}, EncoderSettings{}, e), EncodeStatus::kBadInput);
    EXPECT_EQ(encode_picture(RgbView{rgb.data(), 6, 6, 18}, EncoderSettings{}, e), EncodeStatus::kOk);
    EXPECT_EQ(encode_picture(RgbView{rgb.data(), 800, 600, 2400}, EncoderSettings{}, e), EncodeStatus::kOk);
}

// Y, U, V planes in give the same words as the RGB picture they convert
// from, for a single field and for a full frame (whose rows the encoder
// splits between its fields the same way).
TEST(EncodePicture, PlanesInGiveTheSameFieldsAsRgbIn) {
    for (const RgbPicture &original : {test_photo(), test_frame()}) {
        FieldPlanes planes;
        planes.resize(original.width, original.height);
        rgb_to_field(original.view(), 0, 1, planes);
        const YuvView yuv{planes.y.data(),
                          planes.u.data(),
                          planes.v.data(),
                          original.width,
                          original.height,
                          static_cast<size_t>(original.width),
                          static_cast<size_t>(planes.chroma_width())};
        EncodedPicture from_planes;
        ASSERT_EQ(encode_picture(yuv, EncoderSettings{}, from_planes), EncodeStatus::kOk);
        EXPECT_EQ(from_planes.words, encode(original, 75).words);
    }
    const YuvView missing{nullptr, nullptr, nullptr, 100, 100, 100, 50};
    EncodedPicture out;
    EXPECT_EQ(encode_picture(missing, EncoderSettings{}, out), EncodeStatus::kBadInput);
}

// Any size the decoder accepts, also the ones no picture type names: the
// library's own decode interface takes the size itself. Sides of 6 (lines of
// 1 to 3 samples), odd sizes, the largest picture and the other full frames.
TEST(EncodePicture, EverySizeDecodesThroughTheNativeInterface) {
    const RgbPicture photo = test_photo();
    struct Size {
        int32_t width, height;
        bool full_frame;
    };
    for (const Size s : {Size{6, 6, false}, Size{7, 7, false}, Size{6, 100, false}, Size{33, 9, false},
                         Size{101, 57, false}, Size{719, 287, false}, Size{800, 600, false}, Size{640, 480, true},
                         Size{768, 576, true}, Size{640, 486, true}}) {
        const RgbPicture original = fit_picture(photo, s.width, s.height);
        const EncodedPicture e = encode(original, 75);
        EXPECT_EQ(e.layout.full_frame, s.full_frame);
        auto state = morvel::make_decoder_state();
        morvel::set_output_depth(*state, 24);
        const uint32_t row = (24 * static_cast<uint32_t>(s.width) + 31) / 32 * 4;
        std::vector<uint8_t> bits(static_cast<size_t>(row) * s.height, 0);
        const morvel::DecodeOutcome outcome =
            morvel::decode_with_outcome(*state, e.words.data(), bits.data(), static_cast<uint32_t>(4 * e.words.size()),
                                        {static_cast<uint32_t>(s.width), static_cast<uint32_t>(s.height)}, 0);
        ASSERT_EQ(outcome.status, morvel::DecodeStatus::decoded) << s.width << "x" << s.height;
        RgbPicture decoded{s.width, s.height, std::vector<uint8_t>(static_cast<size_t>(s.width) * s.height * 3)};
        for (int32_t y = 0; y < s.height; ++y)
            for (int32_t x = 0; x < s.width; ++x)
                for (int c = 0; c < 3; ++c)
                    decoded.rgb[(static_cast<size_t>(y) * s.width + x) * 3 + c] =
                        bits[static_cast<size_t>(s.height - 1 - y) * row + 3 * x + 2 - c];
        EXPECT_GT(psnr(decoded, original), 33.0) << s.width << "x" << s.height;
    }
}

}  // namespace
