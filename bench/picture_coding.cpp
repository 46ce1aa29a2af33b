// Benchmark pictures coded here (native builds): the photograph by both
// codecs at the same rate, and the stress fields.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <utility>

#include "bench/pictures.h"

#include "encode/encoder.h"
#include "pictures/picture_file.h"
#include "tools/photos.h"

namespace morvel::bench {
namespace {

// Function-local, so it is constructed on first use; the text stays empty until photograph() has
// passed it to the loader.
std::string &photo_source_text() {
    static std::string text;
    return text;
}

// The photograph at full size; without the package, the test suite's copy of
// the same photograph (360 x 288, so scaled up).
const encode::RgbPicture &photograph() {
    // Loaded once, on the first call, and shared by reference afterwards. A failed load ends the
    // process, so callers need no check for an empty picture.
    static const encode::RgbPicture picture = [] {
        encode::RgbPicture p;
        if (!tools::load_photo_file("morvel_bench", tools::kPhotoDirectory, tools::kTestPhotoName, p,
                                    photo_source_text()))
            std::exit(1);
        return p;
    }();
    return picture;
}

// The caller sets out.width and out.height beforehand, because the rate is divided by them and not
// by the picture's own size. At 720 x 576, 12960 words of 32 bits give 1.0 bpp. On failure it
// returns false and leaves out unchanged.
bool encode_at(const encode::RgbPicture &picture, const encode::EncoderSettings &settings, CodedPicture &out) {
    encode::EncodedPicture coded;
    if (encode::encode_picture(picture.view(), settings, coded) != encode::EncodeStatus::kOk) return false;
    out.words = std::move(coded.words);
    out.bpp = 32.0 * static_cast<double>(out.words.size()) / (static_cast<double>(out.width) * out.height);
    out.fields = static_cast<uint32_t>(coded.layout.fields);
    return true;
}

// Bisects the quality, relying on the rate rising with it. Fourteen halvings narrow the range from
// 100 to about 0.006.
void code_ours(const encode::RgbPicture &picture, double bpp, CodedPicture &out) {
    double lo = 0.0, hi = 100.0;
    encode::EncoderSettings settings;
    for (int step = 0; step < 14; ++step) {
        settings.quality = (lo + hi) / 2;
        encode_at(picture, settings, out);
        (out.bpp < bpp ? lo : hi) = settings.quality;
    }
    settings.quality = hi;  // the rate just above the target
    // The last trial may have fallen below the target, so out is coded once more at hi. If no
    // trial reached the target, hi is still 100.
    encode_at(picture, settings, out);
}

// Tries every whole quality and keeps the nearest size; the strict comparison leaves the lower
// quality in place on a tie.
void code_jpeg(const encode::RgbPicture &picture, double bpp, CodedPicture &out) {
    double best = 1e9;
    for (int q = 1; q <= 100; ++q) {
        std::vector<uint8_t> jpeg = tools::jpeg_compress(picture, q);
        // Taken before the move below empties the buffer.
        const double b = 8.0 * static_cast<double>(jpeg.size()) / (static_cast<double>(picture.width) * picture.height);
        if (std::fabs(b - bpp) < best) {
            best = std::fabs(b - bpp);
            out.jpeg = std::move(jpeg);
            out.jpeg_bpp = b;
            out.jpeg_quality = q;
        }
    }
}

encode::RgbPicture flat_picture(uint32_t width, uint32_t height, bool dots) {
    encode::RgbPicture p;
    p.width = static_cast<int32_t>(width);
    p.height = static_cast<int32_t>(height);
    p.rgb.assign(static_cast<size_t>(width) * height * 3, 0);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            uint8_t *px = &p.rgb[(static_cast<size_t>(y) * width + x) * 3];
            // On a 720 x 288 field this gives 8 columns by 5 rows, 40 single-pixel dots.
            const bool dot = dots && x % 97 == 13 && y % 61 == 7;
            px[0] = dot ? 250 : 90;
            px[1] = dot ? 20 : 120;
            px[2] = dot ? 240 : 160;
        }
    }
    return p;
}

}  // namespace

const std::string &coded_photo_source() {
    // Called for its side effect: the loader must have run before the text is read.
    photograph();
    return photo_source_text();
}

const encode::RgbPicture &fitted_photograph(uint32_t width, uint32_t height) {
    static std::map<std::pair<uint32_t, uint32_t>, encode::RgbPicture> cache;
    static std::mutex lock;
    // Held during the fitting too, so a second thread asking for the same size waits instead of
    // getting an unfilled entry. References into a std::map survive later insertions, so the
    // result stays usable after the lock is released.
    const std::lock_guard<std::mutex> hold(lock);
    auto [it, added] = cache.try_emplace({width, height});
    if (added) it->second = encode::fit_picture(photograph(), static_cast<int32_t>(width), static_cast<int32_t>(height));
    return it->second;
}

// rate_point indexes kRatePoints unchecked, so it must be 0 to 2.
void code_photo_picture(int rate_point, CodedPicture &c) {
    const encode::RgbPicture &picture = fitted_photograph(c.width, c.height);
    code_ours(picture, kRatePoints[rate_point].bpp, c);
    code_jpeg(picture, kRatePoints[rate_point].bpp, c);
}

void code_stress_field(StressKind kind, CodedPicture &c) {
    encode::EncoderSettings settings;
    settings.quality = 60;
    // The starting point for every kind; the two flat kinds replace it below.
    encode::RgbPicture picture = encode::fit_picture(photograph(), 720, 288);
    switch (kind) {
        case StressKind::kEscapes: {
            // A width of 1/16: coefficients of tens to thousands of steps.
            encode::BandWidths widths;
            widths.fill(16);
            settings.bin_widths = widths;
            break;
        }
        case StressKind::kLongRuns:
            picture = flat_picture(720, 288, true);
            settings.quality = 90;
            break;
        case StressKind::kAbsentBands:
            picture = flat_picture(720, 288, false);
            break;
        case StressKind::kMode0Only:
            settings.coding.modes = encode::ModeChoice::kMode0Only;
            break;
        case StressKind::kMode1Only:
            settings.coding.modes = encode::ModeChoice::kMode1Only;
            break;
    }
    // Ends the run, so that no benchmark measures a field without words.
    if (!encode_at(picture, settings, c)) {
        std::fprintf(stderr, "morvel_bench: the %s field did not encode\n", stress_name(kind));
        std::exit(1);
    }
}

}  // namespace morvel::bench
