// How close the target-rate mode comes to its target over a sequence: each
// photograph becomes a pan of full frames (720 x 576 windows moving across the
// photograph fitted to 960 x 576), coded one after the other at a target rate
// through the rate control; prints the rate of every frame and the means.
//
// usage: rate_sequence [frames per photograph] [photo directory]
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "encode/target_rate.h"
#include "tools/photos.h"

int main(int argc, char **argv) {
    using namespace morvel::encode;
    namespace tools = morvel::tools;
    const int frames = argc > 1 ? std::atoi(argv[1]) : 24;
    const std::string directory = argc > 2 ? argv[2] : tools::kPhotoDirectory;
    const std::vector<std::string> names = {"aitzgorri_by_Aitzol_Berasategi.jpg", "life_by_Aitzol_Berasategi.jpg",
                                            "Bridge_by_Sander_Klootwijk.jpg"};
    std::printf(
        "| sequence | target bpp | mean bpp | mean error | frames within 5%% | worst frame after the 4th |\n"
        "|---|---|---|---|---|---|\n");
    for (const std::string &name : names) {
        tools::Image wide;
        if (!tools::load_photo("rate_sequence", directory, name, 960, 576, wide)) return 1;
        for (double target : {0.5, 1.0, 2.0}) {
            TargetRateEncoder encoder;
            target_rate_begin(encoder, 720, 576, {target, 3, 8});
            double sum = 0.0, worst = 0.0;
            int within = 0;
            for (int k = 0; k < frames; ++k) {
                const int32_t offset = k * (960 - 720) / std::max(1, frames - 1);
                RgbPicture frame{720, 576, std::vector<uint8_t>(720 * 576 * 3)};
                for (int32_t y = 0; y < 576; ++y)
                    std::copy_n(wide.rgb.begin() + (y * 960 + offset) * 3, 720 * 3, frame.rgb.begin() + y * 720 * 3);
                EncodedPicture out;
                if (encode_picture_at_rate(encoder, frame.view(), EncoderSettings{}, out) != EncodeStatus::kOk)
                    return 1;
                const double bpp = out.bits_per_pixel(), err = bpp / target - 1.0;
                sum += bpp;
                within += std::abs(err) <= 0.05;
                if (k >= 4) worst = std::max(worst, std::abs(err));
            }
            const double mean = sum / frames;
            std::printf("| %s, %d frames | %.2f | %.3f | %+.1f%% | %d | %.1f%% |\n",
                        name.substr(0, name.find("_by_")).c_str(), frames, target, mean, 100.0 * (mean / target - 1.0),
                        within, 100.0 * worst);
            std::fflush(stdout);
        }
    }
    return 0;
}
