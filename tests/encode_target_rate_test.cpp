// The target-rate mode over a sequence: a pan across the committed
// photograph, coded as full frames through the rate control with the rate
// table measured from this encoder. After the first frames (the rate control
// starts with a correction factor of 1.5 and lowers it at half its gain) every
// frame stays close to the target, and their mean inside the rate control's
// own window of +-5%.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "encode/picture_file.h"
#include "encode/target_rate.h"

namespace {

using namespace morvel::encode;

RgbPicture test_photo() {
    const std::string path = (std::filesystem::path(__FILE__).parent_path() / "data" / "seeding_360x288.ppm").string();
    RgbPicture p;
    std::string error;
    EXPECT_TRUE(read_ppm(path, p, error)) << error;
    return p;
}

// Frame k of the pan: a 300 x 240 window of the photograph, moved by (2k, k),
// scaled to 720 x 576.
RgbPicture pan_frame(const RgbPicture &photo, int32_t k) {
    RgbPicture window{300, 240, std::vector<uint8_t>(300 * 240 * 3)};
    for (int32_t y = 0; y < 240; ++y)
        for (int32_t x = 0; x < 300 * 3; ++x)
            window.rgb[y * 900 + x] = photo.rgb[((y + k) * 360 + 2 * k) * 3 + x];
    return fit_picture(window, 720, 576);
}

TEST(EncodeTargetRate, SequenceSettlesOnTheTarget) {
    const RgbPicture photo = test_photo();
    constexpr int kFrames = 12, kSettling = 4;
    for (double target : {0.5, 2.0}) {
        TargetRateEncoder encoder;
        ASSERT_TRUE(target_rate_begin(encoder, 720, 576, {target, 3, 8}));
        double settled = 0.0;
        for (int32_t k = 0; k < kFrames; ++k) {
            EncodedPicture out;
            std::vector<FieldRate> rates;
            ASSERT_EQ(encode_picture_at_rate(encoder, pan_frame(photo, k).view(), EncoderSettings{}, out, &rates),
                      EncodeStatus::kOk);
            ASSERT_EQ(rates.size(), 2u);
            // The fields' own rates make up the picture's.
            EXPECT_NEAR((rates[0].measured_bpp + rates[1].measured_bpp) / 2.0, out.bits_per_pixel(), 1e-9);
            if (k >= kSettling) {
                EXPECT_NEAR(out.bits_per_pixel(), target, 0.07 * target) << "frame " << k;
                settled += out.bits_per_pixel();
            }
        }
        EXPECT_NEAR(settled / (kFrames - kSettling), target, 0.05 * target);
    }
}

// A size whose decoder leaves levels out is modelled as the low part of a
// larger field; its rate still follows the target, and the widths come from
// the rate control (the quality setting is not used).
TEST(EncodeTargetRate, ReducedSizeAndWidthsFromTheRateControl) {
    const RgbPicture photo = test_photo();
    TargetRateEncoder encoder;
    ASSERT_TRUE(target_rate_begin(encoder, 360, 288, {1.5, 3, 8}));
    EXPECT_EQ(encoder.model_width, 720);
    EXPECT_EQ(encoder.model_height, 288);
    EncoderSettings coarse;
    coarse.quality = 0.0;
    EncodedPicture out;
    double last = 0.0;
    for (int k = 0; k < 6; ++k) {
        ASSERT_EQ(encode_picture_at_rate(encoder, photo.view(), coarse, out), EncodeStatus::kOk);
        last = out.bits_per_pixel();
    }
    EXPECT_NEAR(last, 1.5, 0.15);
    EXPECT_FALSE(target_rate_begin(encoder, 5, 100, {1.0, 3, 1}));
    EXPECT_EQ(encode_picture_at_rate(encoder, photo.view(), coarse, out), EncodeStatus::kBadSize);
}

}  // namespace
