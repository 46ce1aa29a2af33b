// Rate-distortion comparison of our encoder with libjpeg-turbo's baseline
// JPEG on the photographs, fitted to full frames of 720 x 576: for each target
// rate, our encoder's quality is searched so that the picture takes that many
// bits per pixel; the field is decoded through the library's convertvb and
// compared with the photograph (PSNR over R, G and B). JPEG (4:2:0, quality 1
// to 100) is interpolated to the same bits per pixel from its own curve.
//
// The same for the quantiser's rounding of 0.5 (to nearest, the default) and
// 0.4 (a dead zone), and the points of the test suite's own photograph
// (tests/data, at 360 x 288 and doubled to 720 x 576) that its tests pin.
//
// usage: rd_compare [photo directory] [test photograph]   (prints Markdown tables)
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "encode/encoder.h"
#include "tools/photos.h"
#include "morvel.h"

namespace {

using namespace morvel::encode;
namespace tools = morvel::tools;

constexpr int32_t kWidth = 720, kHeight = 576;
constexpr double kTargets[] = {0.25, 0.5, 0.75, 1.0, 1.5, 2.0, 3.0};
constexpr int kTargetCount = sizeof kTargets / sizeof kTargets[0];

// Decodes words of a picture type into a top-down RGB image.
tools::Image decode(const std::vector<uint32_t> &words, uint32_t type, int32_t width, int32_t height) {
    const uint32_t row = (24 * static_cast<uint32_t>(width) + 31) / 32 * 4;
    std::vector<uint8_t> bits(static_cast<size_t>(row) * height, 0);
    convertvb(words.data(), bits.data(), static_cast<uint32_t>(4 * words.size()), type, 24);
    tools::Image out{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 3)};
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t *src = bits.data() + static_cast<size_t>(height - 1 - y) * row;
        for (int32_t x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) out.rgb[(static_cast<size_t>(y) * width + x) * 3 + c] = src[3 * x + 2 - c];
    }
    return out;
}

struct Point {
    double bpp, psnr;
};

std::vector<uint32_t> encode_at(const std::vector<AnalysedField> &fields, double quality, double rounding) {
    EncoderSettings settings;
    settings.rounding = rounding;
    const BandWidths widths = quality_bin_widths(quality, fields[0].geometry.omitted_levels);
    std::vector<uint32_t> words;
    for (const AnalysedField &f : fields) write_field(f, widths, settings, words);
    return words;
}

double bpp_of(const std::vector<uint32_t> &words) {
    return 32.0 * words.size() / (double{kWidth} * kHeight);
}

// Our point at a target rate: the finest quality whose coding stays within it.
Point ours_at(const std::vector<AnalysedField> &fields, const tools::Image &frame, double target, double rounding) {
    double lo = 0.0, hi = 100.0;
    for (int step = 0; step < 24; ++step) {
        const double mid = (lo + hi) / 2.0;
        if (bpp_of(encode_at(fields, mid, rounding)) <= target)
            lo = mid;
        else
            hi = mid;
    }
    const std::vector<uint32_t> words = encode_at(fields, lo, rounding);
    return {bpp_of(words), psnr(decode(words, 0, kWidth, kHeight), frame)};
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

struct Row {
    std::string label;
    Point ours[kTargetCount];
    double jpeg[kTargetCount];
};

void print_table(const char *title, const std::vector<Row> &rows) {
    std::printf("\n%s\n\n| photograph | bpp | ours PSNR (dB) | JPEG PSNR (dB) | difference |\n|---|---|---|---|---|\n",
                title);
    double sum_ours[kTargetCount] = {}, sum_jpeg[kTargetCount] = {}, sum_bpp[kTargetCount] = {};
    int counted[kTargetCount] = {};
    for (const Row &r : rows) {
        for (int t = 0; t < kTargetCount; ++t) {
            std::printf("| %s | %.3f | %.2f | %.2f | %+.2f |\n", r.label.c_str(), r.ours[t].bpp, r.ours[t].psnr,
                        r.jpeg[t], r.ours[t].psnr - r.jpeg[t]);
            if (!std::isnan(r.jpeg[t])) {
                sum_ours[t] += r.ours[t].psnr, sum_jpeg[t] += r.jpeg[t], sum_bpp[t] += r.ours[t].bpp;
                ++counted[t];
            }
        }
    }
    std::printf("\n| average | bpp | ours PSNR (dB) | JPEG PSNR (dB) | difference |\n|---|---|---|---|---|\n");
    for (int t = 0; t < kTargetCount; ++t) {
        if (counted[t] == 0) continue;
        const double n = counted[t];
        std::printf("| %d photographs | %.3f | %.2f | %.2f | %+.2f |\n", counted[t], sum_bpp[t] / n, sum_ours[t] / n,
                    sum_jpeg[t] / n, (sum_ours[t] - sum_jpeg[t]) / n);
    }
}

// The test photograph at its own size (picture type 1) and doubled, each
// pixel to 2 x 2 (type 0), at the qualities its tests use.
void print_test_points(const std::string &path) {
    tools::Image small;
    std::string error;
    if (!read_ppm(path, small, error)) {
        std::fprintf(stderr, "rd_compare: %s\n", error.c_str());
        return;
    }
    tools::Image frame{720, 576, std::vector<uint8_t>(720 * 576 * 3)};
    for (int32_t y = 0; y < 576; ++y)
        for (int32_t x = 0; x < 720; ++x)
            for (int c = 0; c < 3; ++c) frame.rgb[(y * 720 + x) * 3 + c] = small.rgb[((y / 2) * 360 + x / 2) * 3 + c];
    std::printf("\n| test photograph | picture type | quality | bpp | PSNR (dB) |\n|---|---|---|---|---|\n");
    for (const tools::Image *p : {&small, &frame}) {
        for (double quality : {40.0, 60.0, 80.0}) {
            EncoderSettings settings;
            settings.quality = quality;
            EncodedPicture out;
            if (encode_picture(p->view(), settings, out) != EncodeStatus::kOk) return;
            const uint32_t type = p == &small ? 1 : 0;
            std::printf("| %d x %d | %u | %.0f | %.4f | %.3f |\n", p->width, p->height, type, quality,
                        out.bits_per_pixel(), psnr(decode(out.words, type, p->width, p->height), *p));
        }
    }
}

int main(int argc, char **argv) {
    const std::string directory = argc > 1 ? argv[1] : tools::kPhotoDirectory;
    const std::string test_photo = argc > 2 ? argv[2] : "tests/data/seeding_360x288.ppm";
    std::vector<Row> nearest, dead_zone;
    for (const std::string &name : tools::photo_names()) {
        tools::Image frame;
        if (!tools::load_photo("rd_compare", directory, name, kWidth, kHeight, frame)) return 1;
        std::vector<Point> jpeg;
        for (int q = 1; q <= 100; ++q) {
            const std::vector<uint8_t> data = tools::jpeg_compress(frame, q);
            tools::Image decoded;
            if (data.empty() || !tools::jpeg_decompress(data, decoded)) return 1;
            jpeg.push_back({8.0 * data.size() / (double{kWidth} * kHeight), psnr(decoded, frame)});
        }
        std::sort(jpeg.begin(), jpeg.end(), [](const Point &a, const Point &b) { return a.bpp < b.bpp; });
        std::vector<AnalysedField> fields;
        PictureLayout layout;
        if (analyse_picture(frame.view(), fields, layout) != EncodeStatus::kOk) return 1;
        const std::string label = name.substr(0, name.find("_by_"));
        for (auto [rows, rounding] : {std::pair{&nearest, kRoundToNearest}, std::pair{&dead_zone, 0.4}}) {
            Row r{label, {}, {}};
            for (int t = 0; t < kTargetCount; ++t) {
                r.ours[t] = ours_at(fields, frame, kTargets[t], rounding);
                r.jpeg[t] = jpeg_at(jpeg, r.ours[t].bpp);
            }
            rows->push_back(r);
        }
        std::fprintf(stderr, "%s\n", name.c_str());
    }
    print_table("Quantiser rounding 0.5 (to nearest, the default)", nearest);
    print_table("Quantiser rounding 0.4 (dead zone)", dead_zone);
    print_test_points(test_photo);
    return 0;
}
