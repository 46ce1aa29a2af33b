// Rate-distortion comparison of our encoder with libjpeg-turbo's baseline
// JPEG on the photographs, fitted to full frames of 720 x 576: for each target
// rate, our encoder's quality is searched so that the picture takes that many
// bits per pixel; the field is decoded through the library's convertvb and
// compared with the photograph (PSNR over R, G and B). JPEG (4:2:0, quality 1
// to 100) is interpolated to the same bits per pixel from its own curve.
//
// usage: rd_compare [photo directory]   (prints a Markdown table)
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "encode/encoder.h"
#include "encode/tools/photos.h"
#include "morvel.h"

namespace {

using namespace morvel::encode;
namespace tools = morvel::tools;

constexpr int32_t kWidth = 720, kHeight = 576;
constexpr double kTargets[] = {0.25, 0.5, 0.75, 1.0, 1.5, 2.0, 3.0};
constexpr int kTargetCount = sizeof kTargets / sizeof kTargets[0];

// Decodes full-frame words (picture type 0) into a top-down RGB image.
tools::Image decode(const std::vector<uint32_t> &words) {
    const uint32_t row = (24 * kWidth + 31) / 32 * 4;
    std::vector<uint8_t> bits(static_cast<size_t>(row) * kHeight, 0);
    convertvb(words.data(), bits.data(), static_cast<uint32_t>(4 * words.size()), 0, 24);
    tools::Image out{kWidth, kHeight, std::vector<uint8_t>(static_cast<size_t>(kWidth) * kHeight * 3)};
    for (int32_t y = 0; y < kHeight; ++y) {
        const uint8_t *src = bits.data() + static_cast<size_t>(kHeight - 1 - y) * row;
        for (int32_t x = 0; x < kWidth; ++x)
            for (int c = 0; c < 3; ++c) out.rgb[(static_cast<size_t>(y) * kWidth + x) * 3 + c] = src[3 * x + 2 - c];
    }
    return out;
}

struct Point {
    double bpp, psnr;
};

std::vector<uint32_t> encode_at(const std::vector<AnalysedField> &fields, double quality) {
    EncoderSettings settings;
    const BandWidths widths = quality_bin_widths(quality, fields[0].geometry.omitted_levels);
    std::vector<uint32_t> words;
    for (const AnalysedField &f : fields) write_field(f, widths, settings, words);
    return words;
}

double bpp_of(const std::vector<uint32_t> &words) { return 32.0 * words.size() / (double{kWidth} * kHeight); }

// Our point at a target rate: the finest quality whose coding stays within it.
Point ours_at(const std::vector<AnalysedField> &fields, const tools::Image &frame, double target) {
    double lo = 0.0, hi = 100.0;
    for (int step = 0; step < 30; ++step) {
        const double mid = (lo + hi) / 2.0;
        if (bpp_of(encode_at(fields, mid)) <= target) lo = mid;
        else hi = mid;
    }
    const std::vector<uint32_t> words = encode_at(fields, lo);
    return {bpp_of(words), tools::psnr(decode(words), frame)};
}

// JPEG's PSNR at a rate, interpolated linearly between its two nearest
// qualities; NaN outside its range.
double jpeg_at(const std::vector<Point> &curve, double bpp) {
    for (size_t k = 1; k < curve.size(); ++k) {
        if (curve[k - 1].bpp <= bpp && bpp <= curve[k].bpp) {
            const double f = (bpp - curve[k - 1].bpp) / (curve[k].bpp - curve[k - 1].bpp);
            return curve[k - 1].psnr + f * (curve[k].psnr - curve[k - 1].psnr);
        }
    }
    return NAN;
}

}  // namespace

int main(int argc, char **argv) {
    const std::string directory = argc > 1 ? argv[1] : tools::kPhotoDirectory;
    std::printf("| photograph | bpp | ours PSNR (dB) | JPEG PSNR (dB) | difference |\n|---|---|---|---|---|\n");
    double sum_ours[kTargetCount] = {}, sum_jpeg[kTargetCount] = {}, sum_bpp[kTargetCount] = {};
    int counted[kTargetCount] = {};
    for (const std::string &name : tools::photo_names()) {
        tools::Image photo;
        std::string error;
        if (!tools::load_jpeg(directory + "/" + name, photo, error)) {
            std::fprintf(stderr, "rd_compare: %s (install the Debian package lomiri-wallpapers-16.04)\n",
                         error.c_str());
            return 1;
        }
        const tools::Image frame = morvel::encode::fit_picture(photo, kWidth, kHeight);
        std::vector<Point> jpeg;
        for (int q = 1; q <= 100; ++q) {
            const std::vector<uint8_t> data = tools::jpeg_compress(frame, q);
            tools::Image decoded;
            if (data.empty() || !tools::jpeg_decompress(data, decoded)) return 1;
            jpeg.push_back({8.0 * data.size() / (double{kWidth} * kHeight), tools::psnr(decoded, frame)});
        }
        std::sort(jpeg.begin(), jpeg.end(), [](const Point &a, const Point &b) { return a.bpp < b.bpp; });
        std::vector<AnalysedField> fields;
        PictureLayout layout;
        const RgbView view{frame.rgb.data(), kWidth, kHeight, static_cast<size_t>(3 * kWidth)};
        if (analyse_picture(view, fields, layout) != EncodeStatus::kOk) return 1;
        const std::string label = name.substr(0, name.find("_by_"));
        for (int t = 0; t < kTargetCount; ++t) {
            const Point p = ours_at(fields, frame, kTargets[t]);
            const double j = jpeg_at(jpeg, p.bpp);
            std::printf("| %s | %.3f | %.2f | %.2f | %+.2f |\n", label.c_str(), p.bpp, p.psnr, j, p.psnr - j);
            if (!std::isnan(j)) {
                sum_ours[t] += p.psnr, sum_jpeg[t] += j, sum_bpp[t] += p.bpp;
                ++counted[t];
            }
        }
        std::fflush(stdout);
    }
    std::printf("\n| average over the photographs | bpp | ours PSNR (dB) | JPEG PSNR (dB) | difference |\n"
                "|---|---|---|---|---|\n");
    for (int t = 0; t < kTargetCount; ++t) {
        if (counted[t] == 0) continue;
        const double n = counted[t];
        std::printf("| %d photographs | %.3f | %.2f | %.2f | %+.2f |\n", counted[t], sum_bpp[t] / n, sum_ours[t] / n,
                    sum_jpeg[t] / n, (sum_ours[t] - sum_jpeg[t]) / n);
    }
    return 0;
}
