// Rate and distortion of our encoder against libjpeg-turbo's baseline JPEG of
// the whole picture, on the photographs fitted to 720 x 576 frames (two
// fields) and to 720 x 288 pictures (one field): at each target rate our
// quality is searched so that the picture takes at most that many bits per
// pixel, the words are decoded by the library (as convertvb does) and compared
// with the photograph (PSNR over R, G and B; SSIM, tools/ssim.h). JPEG, 4:2:0
// and 4:2:2 at the qualities 1 to 100, is interpolated to the same rate from
// its own curve. With --time, the encode time of a frame against tjCompress2
// at the same rate, on one thread.
//
// usage: rd_compare [--photos DIR] [--sizes frame,picture] [--targets 0.25,0.5,...]
//                   [--variant LABEL:KEY=VALUE,...]... [--per-photo] [--threads N]
//                   [--time [--repetitions N]] [--test-points [PATH]]
//
// A variant names encoder settings (keys: rounding, lambda, effort, quality is
// searched); without one the defaults are measured. Prints Markdown tables.
#include <turbojpeg.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "decode/convert.h"
#include "decode/decoder_state.h"
#include "encode/encoder.h"
#include "tools/photos.h"
#include "tools/ssim.h"

namespace {

using namespace morvel::encode;
namespace tools = morvel::tools;

// Bounds the fixed arrays p and s in print_size, which are indexed by variant. parse turns down a
// ninth --variant, so the index stays below 8.
constexpr size_t kMaxVariants = 8;

struct Variant {
    std::string label;
    EncoderSettings settings;
};

struct PictureSize {
    const char *name;
    int32_t width, height;
};
constexpr PictureSize kFrame{"720 x 576 frames (two fields)", 720, 576};
constexpr PictureSize kPicture{"720 x 288 pictures (one field)", 720, 288};

// The initializers are what a run without arguments measures. --sizes and --targets replace their
// lists instead of adding to them, and an empty variants list is filled with one default entry at
// the end of parse.
struct Options {
    std::string directory = tools::kPhotoDirectory;
    std::vector<PictureSize> sizes = {kFrame, kPicture};
    std::vector<double> targets = {0.25, 0.5, 0.75, 1.0, 1.5, 2.0, 3.0, 4.0};
    std::vector<Variant> variants;
    bool per_photo = false;
    bool time = false;
    int repetitions = 15;
    int threads = 4;
    bool test_points = false;
    std::string test_photo = "tests/data/seeding_360x288.ppm";
};

// Decodes the words of a picture of width x height into a top-down RGB
// image, as convertvb does, on a decoder state of the thread's own.
tools::Image decode(const std::vector<uint32_t> &words, int32_t width, int32_t height) {
    // The lambda runs once per thread, at that thread's first decode, so workers share no decoder
    // state and need no lock here. main starts new threads for each size, and those build their
    // own.
    thread_local const morvel::DecoderStateHandle state = [] {
        morvel::DecoderStateHandle s = morvel::make_decoder_state();
        morvel::set_output_depth(*s, 24);
        return s;
    }();
    // Bytes in a 24-bit row, rounded up to a multiple of four. A width of 720 gives 17280 bits and
    // 2160 bytes with no padding; a width of 5 gives 120 bits and 16 bytes, one of them padding.
    const uint32_t row = (24 * static_cast<uint32_t>(width) + 31) / 32 * 4;
    std::vector<uint8_t> bits(static_cast<size_t>(row) * height, 0);
    morvel::decode_with_outcome(*state, words.data(), bits.data(), static_cast<uint32_t>(4 * words.size()),
                                {static_cast<uint32_t>(width), static_cast<uint32_t>(height)}, 0);
    tools::Image out{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 3)};
    for (int32_t y = 0; y < height; ++y) {
        // The decoded bitmap is stored bottom row first, so output row 0 is read from row height -
        // 1. Within a pixel the bytes are blue, green, red, which the index 2 - c below turns
        // round.
        const uint8_t *src = bits.data() + static_cast<size_t>(height - 1 - y) * row;
        for (int32_t x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) out.rgb[(static_cast<size_t>(y) * width + x) * 3 + c] = src[3 * x + 2 - c];
    }
    return out;
}

// The NaN defaults mark a point that could not be measured; print_size tests psnr for NaN to leave
// such photographs out of the means.
struct Point {
    double bpp = NAN, psnr = NAN, ssim = NAN;
};

// The coding is counted in 32-bit words: 12960 words for 720 x 576 pixels are 414720 bits, exactly
// 1 bit per pixel.
double bpp_of(size_t words, const tools::Image &picture) {
    return 32.0 * static_cast<double>(words) / (static_cast<double>(picture.width) * picture.height);
}

// The settings come by value, so the quality set here does not reach the caller's variant, which
// is used again for other qualities and targets.
std::vector<uint32_t> encode_at(const tools::Image &picture, EncoderSettings settings, double quality) {
    settings.quality = quality;
    EncodedPicture out;
    encode_picture(picture.view(), settings, out);
    return out.words;
}

// The finest quality whose coding stays within the target.
double quality_for(const tools::Image &picture, const EncoderSettings &settings, double target) {
    // Bisection, relying on the size growing with quality. The first trial is 50; if it fits the
    // target the next is 75, otherwise 25. Eighteen halvings shrink the interval from 100 to about
    // 0.0004, at the price of one full encode per step.
    double lo = 0.0, hi = 100.0;
    for (int step = 0; step < 18; ++step) {
        const double mid = (lo + hi) / 2.0;
        if (bpp_of(encode_at(picture, settings, mid).size(), picture) <= target)
            lo = mid;
        else
            hi = mid;
    }
    // lo is the last quality tried that fitted, whereas hi is one that was too large or the
    // untouched upper end. If no trial fitted, lo is still its starting value 0.
    return lo;
}

Point ours_at(const tools::Image &picture, const EncoderSettings &settings, double target) {
    // The search keeps sizes and drops the words, so the picture is coded once more at the quality
    // found. The rate reported below is the one reached, which can lie under the target.
    const std::vector<uint32_t> words = encode_at(picture, settings, quality_for(picture, settings, target));
    const tools::Image decoded = decode(words, picture.width, picture.height);
    return {bpp_of(words.size(), picture), psnr(decoded, picture), tools::ssim(picture, decoded)};
}

// A JPEG curve: bits per pixel, PSNR and SSIM at the qualities 1 to 100,
// in order of rate.
std::vector<Point> jpeg_curve(const tools::Image &picture, tools::JpegChroma chroma) {
    std::vector<Point> curve;
    for (int q = 1; q <= 100; ++q) {
        const std::vector<uint8_t> data = tools::jpeg_compress(picture, q, chroma);
        tools::Image decoded;
        // A quality that fails to compress or decompress leaves no point, so the curve may hold
        // fewer than 100 and an index into it is not a quality.
        if (data.empty() || !tools::jpeg_decompress(data, decoded)) continue;
        curve.push_back({8.0 * static_cast<double>(data.size()) / (static_cast<double>(picture.width) * picture.height),
                         psnr(decoded, picture), tools::ssim(picture, decoded)});
    }
    // jpeg_at looks for a pair of neighbours that encloses the rate, which needs ascending rates;
    // the order of the qualities alone does not promise that.
    std::sort(curve.begin(), curve.end(), [](const Point &a, const Point &b) { return a.bpp < b.bpp; });
    return curve;
}

// The curve at a rate, interpolated linearly between its two nearest points;
// NaN outside its range.
Point jpeg_at(const std::vector<Point> &curve, double bpp) {
    // Starting at 1 gives each k a left neighbour. An empty curve or one with a single point skips
    // the loop and yields the NaN point.
    for (size_t k = 1; k < curve.size(); ++k) {
        if (curve[k - 1].bpp <= bpp && bpp <= curve[k].bpp) {
            // Fraction of the way from the left point to the right one. Between 0.48 bpp at 30.0
            // dB and 0.52 bpp at 31.0 dB, a rate of 0.49 gives f = 0.25 and 30.25 dB.
            const double f = (bpp - curve[k - 1].bpp) / (curve[k].bpp - curve[k - 1].bpp);
            return {bpp, curve[k - 1].psnr + f * (curve[k].psnr - curve[k - 1].psnr),
                    curve[k - 1].ssim + f * (curve[k].ssim - curve[k - 1].ssim)};
        }
    }
    return {};
}

// One photograph at one size: each variant's point at each target and the
// two JPEGs at the first variant's rate.
struct Row {
    std::string label;
    // The target index is shared with jpeg420, jpeg422 and Options::targets, so these lists must
    // keep the same length and order.
    std::vector<std::vector<Point>> ours;  // [variant][target]
    std::vector<Point> jpeg420, jpeg422;   // [target]
};

// Cuts the name before "_by_". When that is absent, find returns npos and substr keeps the whole
// name.
std::string short_name(const std::string &name) {
    return name.substr(0, name.find("_by_"));
}

// Fills row by appending, so it must arrive empty. Returns false, with row untouched, when the
// photograph cannot be loaded.
bool measure_photo(const Options &o, const std::string &name, const PictureSize &size, Row &row) {
    tools::Image picture;
    if (!tools::load_photo("rd_compare", o.directory, name, size.width, size.height, picture)) return false;
    // Both curves are made once per photograph and serve all targets, since 200 JPEG codings with
    // their decodings and SSIMs would be costly to repeat for each one.
    const std::vector<Point> c420 = jpeg_curve(picture, tools::JpegChroma::k420);
    const std::vector<Point> c422 = jpeg_curve(picture, tools::JpegChroma::k422);
    row.label = short_name(name);
    for (const Variant &v : o.variants) {
        std::vector<Point> points;
        for (double target : o.targets) points.push_back(ours_at(picture, v.settings, target));
        row.ours.push_back(points);
    }
    // The JPEGs are read at the rate the first variant really reached, not at the target, so the
    // two sides are compared at equal size. This step must follow the loop above, which fills
    // row.ours[0].
    for (size_t t = 0; t < o.targets.size(); ++t) {
        row.jpeg420.push_back(jpeg_at(c420, row.ours[0][t].bpp));
        row.jpeg422.push_back(jpeg_at(c422, row.ours[0][t].bpp));
    }
    return true;
}

void print_size(const Options &o, const PictureSize &size, const std::vector<Row> &rows) {
    const size_t nv = o.variants.size();
    std::printf("\n### %s, mean over the photographs\n\n| bpp | photos |", size.name);
    for (const Variant &v : o.variants) std::printf(" %s PSNR |", v.label.c_str());
    std::printf(" JPEG 4:2:0 | JPEG 4:2:2 |");
    for (const Variant &v : o.variants) std::printf(" %s - 4:2:0 | %s - 4:2:2 |", v.label.c_str(), v.label.c_str());
    for (const Variant &v : o.variants) std::printf(" %s SSIM |", v.label.c_str());
    std::printf(" SSIM 4:2:0 | SSIM 4:2:2 |\n|---|---|");
    // Separators for the columns after the first two: nv PSNR, 2 JPEG PSNR, 2 nv differences, nv
    // SSIM and 2 JPEG SSIM. One variant gives 8 here and 10 in all.
    for (size_t k = 0; k < 4 * nv + 4; ++k) std::printf("---|");
    std::printf("\n");
    for (size_t t = 0; t < o.targets.size(); ++t) {
        // Photographs where both JPEGs reach the rate.
        double bpp = 0, j420 = 0, j422 = 0, s420 = 0, s422 = 0;
        std::array<double, kMaxVariants> p{}, s{};
        int n = 0;
        for (const Row &r : rows) {
            // A rate outside either JPEG curve drops the photograph from this line for all
            // columns, so that the means compared are over the same set. The photos column shows
            // how many were left.
            if (std::isnan(r.jpeg420[t].psnr) || std::isnan(r.jpeg422[t].psnr)) continue;
            ++n;
            // The rate shown is the first variant's. Other variants were searched for the same
            // target but may have landed on slightly different rates.
            bpp += r.ours[0][t].bpp;
            j420 += r.jpeg420[t].psnr, j422 += r.jpeg422[t].psnr;
            s420 += r.jpeg420[t].ssim, s422 += r.jpeg422[t].ssim;
            for (size_t v = 0; v < nv; ++v) p[v] += r.ours[v][t].psnr, s[v] += r.ours[v][t].ssim;
        }
        // With no photograph left the means would divide by zero, so the target gets no line.
        if (n == 0) continue;
        std::printf("| %.3f | %d |", bpp / n, n);
        for (size_t v = 0; v < nv; ++v) std::printf(" %.2f |", p[v] / n);
        std::printf(" %.2f | %.2f |", j420 / n, j422 / n);
        // The difference of the sums over n is the mean difference: PSNR sums of 70 and 68 over
        // two photographs print +1.00. A positive figure means our PSNR is higher.
        for (size_t v = 0; v < nv; ++v) std::printf(" %+.2f | %+.2f |", (p[v] - j420) / n, (p[v] - j422) / n);
        for (size_t v = 0; v < nv; ++v) std::printf(" %.4f |", s[v] / n);
        std::printf(" %.4f | %.4f |\n", s420 / n, s422 / n);
    }
    if (!o.per_photo) return;
    std::printf("\n| photograph | bpp | %s PSNR | JPEG 4:2:0 | JPEG 4:2:2 | %s SSIM | SSIM 4:2:0 | SSIM 4:2:2 |\n",
                o.variants[0].label.c_str(), o.variants[0].label.c_str());
    std::printf("|---|---|---|---|---|---|---|---|\n");
    // Unlike the means above, this table leaves no photograph out; where a JPEG curve does not
    // reach the rate, its columns print as NaN.
    for (const Row &r : rows)
        for (size_t t = 0; t < o.targets.size(); ++t)
            std::printf("| %s | %.3f | %.2f | %.2f | %.2f | %.4f | %.4f | %.4f |\n", r.label.c_str(), r.ours[0][t].bpp,
                        r.ours[0][t].psnr, r.jpeg420[t].psnr, r.jpeg422[t].psnr, r.ours[0][t].ssim,
                        r.jpeg420[t].ssim, r.jpeg422[t].ssim);
}

// The steady clock never steps back when the system time is changed. Its starting point is
// arbitrary, so only differences between two calls mean anything.
double seconds_now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Takes a copy because it sorts. An even count averages the two middle values: 3, 1, 2, 10 sorts
// to 1, 2, 3, 10 and gives 2.5. An empty list gives NaN.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? NAN : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

// The JPEG quality whose size is nearest to the rate.
int jpeg_quality_for(const tools::Image &picture, tools::JpegChroma chroma, double bpp) {
    int best = 1;
    double best_gap = INFINITY;
    for (int q = 1; q <= 100; ++q) {
        const double b = 8.0 * static_cast<double>(tools::jpeg_compress(picture, q, chroma).size()) /
                         (static_cast<double>(picture.width) * picture.height);
        // The strict comparison keeps the lower quality when two are equally near. The size chosen
        // may lie above the rate as well as below it, unlike in quality_for.
        if (std::fabs(b - bpp) < best_gap) best_gap = std::fabs(b - bpp), best = q;
    }
    return best;
}

// Encode times of one picture at one rate, ours and tjCompress2 (4:2:2 and
// 4:2:0) taking turns, on this thread; medians in milliseconds.
struct Timing {
    // The first three are milliseconds, the last three the bits per pixel each coder reached,
    // which show how closely the rates match.
    double ours = 0, jpeg422 = 0, jpeg420 = 0, bpp = 0, bpp422 = 0, bpp420 = 0;
};

Timing time_picture(const tools::Image &picture, const EncoderSettings &settings, double target, int repetitions) {
    EncoderSettings s = settings;
    // The searches for all three qualities run before the clock is first read, so the many trial
    // encodes are not part of the times.
    s.quality = quality_for(picture, settings, target);
    const int q422 = jpeg_quality_for(picture, tools::JpegChroma::k422, target);
    const int q420 = jpeg_quality_for(picture, tools::JpegChroma::k420, target);
    tjhandle handle = tjInitCompress();
    // The bound for 4:4:4 also covers 4:2:2 and 4:2:0, which carry fewer chroma samples, so one
    // buffer serves both. TJFLAG_NOREALLOC below makes the library write into it without growing
    // it.
    const unsigned long capacity = tjBufSize(picture.width, picture.height, TJSAMP_444);
    unsigned char *buffer = tjAlloc(static_cast<int>(capacity));
    auto jpeg = [&](int quality, int subsampling) {
        // Set again for each call, because tjCompress2 replaces it with the length of the JPEG it
        // wrote.
        unsigned long size = capacity;
        // The pitch of 0 tells the library that the rows are packed, width times 3 bytes apart.
        tjCompress2(handle, picture.rgb.data(), picture.width, 0, picture.height, TJPF_RGB, &buffer, &size,
                    subsampling, quality, TJFLAG_ACCURATEDCT | TJFLAG_NOREALLOC);
        return size;
    };
    std::vector<double> ours, j422, j420;
    Timing t;
    EncodedPicture out;
    // Taking turns within a round spreads a slow spell of the machine over the three coders
    // instead of loading it onto one. The extra round is the warm-up.
    for (int r = 0; r < repetitions + 1; ++r) {
        double t0 = seconds_now();
        encode_picture(picture.view(), s, out);
        // Each reading ends one measurement and starts the next, so nothing else should be put
        // between these calls.
        double t1 = seconds_now();
        const unsigned long size422 = jpeg(q422, TJSAMP_422);
        double t2 = seconds_now();
        const unsigned long size420 = jpeg(q420, TJSAMP_420);
        double t3 = seconds_now();
        if (r == 0) {  // a warm-up round, not counted
            const double pixels = static_cast<double>(picture.width) * picture.height;
            // The sizes are taken once, since the later rounds code the same picture at the same
            // settings.
            t.bpp = out.bits_per_pixel(), t.bpp422 = 8.0 * size422 / pixels, t.bpp420 = 8.0 * size420 / pixels;
            continue;
        }
        ours.push_back(1e3 * (t1 - t0)), j422.push_back(1e3 * (t2 - t1)), j420.push_back(1e3 * (t3 - t2));
    }
    tjFree(buffer);
    tjDestroy(handle);
    t.ours = median(ours), t.jpeg422 = median(j422), t.jpeg420 = median(j420);
    return t;
}

void print_times(const Options &o) {
    // A list of its own: --targets does not change the rates timed here.
    const double rates[] = {0.25, 0.5, 1.0, 2.0, 4.0};
    for (const PictureSize &size : o.sizes) {
        std::printf(
            "\n### Encode time, %s, one thread (medians of %d runs per photograph, then over the photographs)\n\n"
            "| target bpp | ours bpp | ours (ms) | fields per second | tjCompress2 4:2:2 (ms) | 4:2:2 bpp | ours / 4:2:2 "
            "| tjCompress2 4:2:0 (ms) | 4:2:0 bpp | ours / 4:2:0 |\n|---|---|---|---|---|---|---|---|---|---|\n",
            size.name, o.repetitions);
        for (double rate : rates) {
            std::vector<double> ours, j422, j420, r422, r420, bpp, b422, b420;
            for (const std::string &name : tools::photo_names()) {
                tools::Image picture;
                if (!tools::load_photo("rd_compare", o.directory, name, size.width, size.height, picture)) return;
                // Only the first variant is timed. The photographs are taken one after another on
                // the calling thread.
                const Timing t = time_picture(picture, o.variants[0].settings, rate, o.repetitions);
                ours.push_back(t.ours), j422.push_back(t.jpeg422), j420.push_back(t.jpeg420);
                // The ratio is formed per photograph and its median printed, which can differ from
                // the ratio of the medians. With ours 2, 4, 9 and JPEG 1, 4, 3 the ratios 2, 1, 3
                // have the median 2, while the medians give 4 / 3.
                r422.push_back(t.ours / t.jpeg422), r420.push_back(t.ours / t.jpeg420);
                bpp.push_back(t.bpp), b422.push_back(t.bpp422), b420.push_back(t.bpp420);
            }
            // A frame of 576 lines counts as two fields, so a median of 20 ms prints 1000 * 2 / 20
            // = 100 fields per second.
            const int fields = size.height == 576 ? 2 : 1;
            std::printf("| %.2f | %.3f | %.2f | %.0f | %.2f | %.3f | %.2f | %.2f | %.3f | %.2f |\n", rate,
                        median(bpp), median(ours), 1e3 * fields / median(ours), median(j422), median(b422),
                        median(r422), median(j420), median(b420), median(r420));
            // A line takes many encodes, so it is flushed as soon as it is done and shows even
            // when the output goes to a pipe or a file.
            std::fflush(stdout);
        }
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
            // Default settings apart from the quality, whatever variants were given on the command
            // line.
            EncoderSettings settings;
            settings.quality = quality;
            EncodedPicture out;
            if (encode_picture(p->view(), settings, out) != EncodeStatus::kOk) return;
            // Told from which of the two pictures p points at. The value is only printed; it is
            // not passed to the encoder.
            const uint32_t type = p == &small ? 1 : 0;
            std::printf("| %d x %d | %u | %.0f | %.4f | %.3f |\n", p->width, p->height, type, quality,
                        out.bits_per_pixel(), psnr(decode(out.words, p->width, p->height), *p));
        }
    }
}

// Empty parts are kept: "a,,b" gives three parts and an empty string gives one empty part. Callers
// decide what an empty part means.
std::vector<std::string> split(const std::string &s, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t end = s.find(separator, start);
        // At the last part end is npos; the count is then larger than what remains and substr
        // stops at the end of the string.
        parts.push_back(s.substr(start, end - start));
        if (end == std::string::npos) return parts;
        start = end + 1;
    }
}

// "fine:lambda=0.5,effort=2" sets the label fine and two settings. Keys not named keep the
// defaults of EncoderSettings, and text without a colon is a label alone.
bool parse_variant(const std::string &text, Variant &v) {
    const size_t colon = text.find(':');
    v.label = text.substr(0, colon);
    if (colon == std::string::npos) return true;
    for (const std::string &item : split(text.substr(colon + 1), ',')) {
        // Lets "LABEL:" and a trailing comma pass; an item without "=" or with an unknown key
        // rejects the whole variant.
        if (item.empty()) continue;
        const size_t eq = item.find('=');
        if (eq == std::string::npos) return false;
        const std::string key = item.substr(0, eq);
        // atof reads text that is not a number as 0. For effort the cast below drops the fraction,
        // so 2.9 becomes 2.
        const double value = std::atof(item.c_str() + eq + 1);
        if (key == "rounding")
            v.settings.rounding = value;
        else if (key == "lambda")
            v.settings.lambda = value;
        else if (key == "effort")
            v.settings.effort = static_cast<int>(value);
        else
            return false;
    }
    return true;
}

bool parse(int argc, char **argv, Options &o) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // An option that needs a value but stands last fails its own test, falls through to the
        // final else and brings up the usage text.
        const bool has_value = i + 1 < argc;
        if (a == "--photos" && has_value) {
            o.directory = argv[++i];
        } else if (a == "--sizes" && has_value) {
            o.sizes.clear();
            // The order given is the order measured, and a size named twice is measured twice.
            for (const std::string &s : split(argv[++i], ',')) {
                if (s == "frame")
                    o.sizes.push_back(kFrame);
                else if (s == "picture")
                    o.sizes.push_back(kPicture);
                else
                    return false;
            }
        } else if (a == "--targets" && has_value) {
            o.targets.clear();
            for (const std::string &s : split(argv[++i], ',')) o.targets.push_back(std::atof(s.c_str()));
        } else if (a == "--variant" && has_value) {
            Variant v;
            if (!parse_variant(argv[++i], v) || o.variants.size() == kMaxVariants) return false;
            o.variants.push_back(v);
        } else if (a == "--per-photo") {
            o.per_photo = true;
        } else if (a == "--threads" && has_value) {
            // At least one worker must run: with none, the rows would stay empty and print_size
            // would index into them.
            o.threads = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--time") {
            o.time = true;
        } else if (a == "--repetitions" && has_value) {
            // The minimum of 1 leaves one counted round beside the warm-up, so the medians have a
            // value.
            o.repetitions = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--test-points") {
            o.test_points = true;
            // The path is optional. The next argument is taken as the path unless it begins with
            // "-", in which case the loop reads it as an option.
            if (has_value && argv[i + 1][0] != '-') o.test_photo = argv[++i];
        } else {
            return false;
        }
    }
    // From here on variants[0] exists, which measure_photo, print_size and print_times rely on.
    if (o.variants.empty()) o.variants.push_back({"ours", EncoderSettings{}});
    return true;
}

}  // namespace

int main(int argc, char **argv) {
    Options o;
    if (!parse(argc, argv, o)) {
        std::fprintf(stderr,
                     "usage: rd_compare [--photos DIR] [--sizes frame,picture] [--targets BPP,...] "
                     "[--variant LABEL:KEY=VALUE,...]... [--per-photo] [--threads N] [--time [--repetitions N]] "
                     "[--test-points [PATH]]\n");
        // Exit status 2 means a bad command line, 1 a photograph that could not be measured.
        return 2;
    }
    std::printf("Photographs of %s; bits per pixel of the whole compressed picture; PSNR over R, G and B; SSIM "
                "(11 x 11 Gaussian window, sigma 1.5) on R, G and B, averaged.\n",
                o.directory.c_str());
    for (const Variant &v : o.variants)
        std::printf("- %s: rounding %.3f, lambda %.3f, effort %d\n", v.label.c_str(), v.settings.rounding,
                    v.settings.lambda, v.settings.effort);
    const std::vector<std::string> &names = tools::photo_names();
    for (const PictureSize &size : o.sizes) {
        // Sized before the threads start, so the vector never moves and each worker writes to its
        // own element without a lock. The tables follow the order of names, not the order of
        // finishing.
        std::vector<Row> rows(names.size());
        std::atomic<size_t> next{0};
        std::atomic<bool> failed{false};
        std::mutex progress;
        std::vector<std::thread> workers;
        for (int w = 0; w < o.threads; ++w)
            workers.emplace_back([&] {
                // The atomic increment hands each index to a single worker. A worker stops when
                // its index reaches names.size(), and slower photographs do not hold up the
                // others.
                for (size_t k; (k = next++) < names.size();) {
                    // A failure does not stop the workers; the remaining photographs are still
                    // measured and main gives up after the join.
                    if (!measure_photo(o, names[k], size, rows[k])) failed = true;
                    const std::lock_guard<std::mutex> lock(progress);
                    std::fprintf(stderr, "%s, %s\n", size.name, names[k].c_str());
                }
            });
        // The join comes before failed and rows are read, and before next, progress and rows,
        // which the workers hold by reference, go out of scope.
        for (std::thread &t : workers) t.join();
        if (failed) return 1;
        print_size(o, size, rows);
        std::fflush(stdout);
    }
    // Timing waits until the workers of all sizes have ended, so they do not compete with it for
    // the processor.
    if (o.time) print_times(o);
    if (o.test_points) print_test_points(o.test_photo);
    return 0;
}
