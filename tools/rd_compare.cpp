// Rate and distortion of our encoder against libjpeg-turbo's baseline JPEG of
// the whole picture, on the measured photographs (tools/photos.h: a tuning
// set and a report set, reported apart) fitted to 720 x 576 frames (two
// fields) and to 720 x 288 pictures (one field): at each target rate our
// quality is searched so that the picture takes at most that many bits per
// pixel, the words are decoded by the library (as convertvb does) and compared
// with the photograph: PSNR over R, G and B; SSIM and MS-SSIM of the luma, and
// SSIM of R, G and B averaged (tools/ssim.h). JPEG, 4:2:0 and 4:2:2, is
// interpolated to the same rate between the two qualities (1 to 100) whose
// rates bracket it. With --time, the encode time of a picture against
// tjCompress2 at the same rate, on one thread, the two taking turns (and each
// further variant in turn with the first).
//
// usage: rd_compare [--set tuning|report|all] [--sizes frame,picture] [--targets 0.25,0.5,...]
//                   [--variant LABEL:KEY=VALUE,...]... [--per-photo] [--threads N]
//                   [--time [--repetitions N]] [--test-points [PATH]]
//
// A variant names encoder settings (keys below, parse_variant; the quality is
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
#include <optional>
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

// Bounds the fixed array in Means, which is indexed by variant number. parse() turns down a ninth
// --variant, so a larger limit needs a change here alone.
constexpr size_t kMaxVariants = 8;

// A label for the tables and the encoder settings it stands for. The quality inside the settings
// is a placeholder: encode_at() and time_picture() overwrite it with the value searched for the
// target rate.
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

// The defaults apply where the command line is silent. parse() makes sure that variants holds at
// least one entry before anything is measured, because the tables and timings read variants[0]
// without checking.
struct Options {
    std::vector<tools::PhotoSet> sets = {tools::PhotoSet::kTuning, tools::PhotoSet::kReport};
    std::vector<PictureSize> sizes = {kFrame, kPicture};
    std::vector<double> targets = {0.25, 0.5, 1.0, 2.0, 4.0};
    std::vector<Variant> variants;
    bool per_photo = false;
    bool time = false;
    // Counted rounds per picture; time_picture() runs one more in front of them as a warm-up.
    int repetitions = 15;
    // Workers for the rate and distortion tables. The timings run later on the main thread alone
    // and ignore this number.
    int threads = 4;
    bool test_points = false;
    std::string test_photo = "tests/data/seeding_360x288.ppm";
};

// Decodes the words of a picture of width x height into a top-down RGB
// image, as convertvb does, on a decoder state of the thread's own.
tools::Image decode(const std::vector<uint32_t> &words, int32_t width, int32_t height) {
    // Building a decoder state once per thread spares doing it for each picture and keeps the
    // workers from sharing one, so decode() needs no lock. The output depth is fixed at 24 bits
    // here, which the row size and the three-byte pixel steps below depend on.
    thread_local const morvel::DecoderStateHandle state = [] {
        morvel::DecoderStateHandle s = morvel::make_decoder_state();
        morvel::set_output_depth(*s, 24);
        return s;
    }();
    // Rows are padded to a multiple of four bytes. At width 720, (17280 + 31) / 32 * 4 is 2160,
    // exactly 3 x 720; at width 5, (120 + 31) / 32 * 4 is 16, one byte more than the 15 of the
    // pixels.
    const uint32_t row = (24 * static_cast<uint32_t>(width) + 31) / 32 * 4;
    std::vector<uint8_t> bits(static_cast<size_t>(row) * height, 0);
    morvel::decode_with_outcome(*state, words.data(), bits.data(), static_cast<uint32_t>(4 * words.size()),
                                {static_cast<uint32_t>(width), static_cast<uint32_t>(height)}, 0);
    tools::Image out{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 3)};
    for (int32_t y = 0; y < height; ++y) {
        // The decoder's bitmap is bottom-up with blue first, while tools::Image is top-down with
        // red first. Output row 0 therefore comes from bitmap row height - 1, and the index 2 - c
        // below takes red (c = 0) from the third byte of a pixel.
        const uint8_t *src = bits.data() + static_cast<size_t>(height - 1 - y) * row;
        for (int32_t x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) out.rgb[(static_cast<size_t>(y) * width + x) * 3 + c] = src[3 * x + 2 - c];
    }
    return out;
}

// The measures of one coded picture.
enum Measure { kPsnr, kSsim, kMsSsim, kSsimRgb, kMeasures };
// This table and the two format tables are indexed by Measure, so a new measure needs an entry at
// the same position in all three. The formats are handed straight to printf with one double, so
// each must hold exactly one floating-point conversion.
constexpr const char *kMeasureNames[kMeasures] = {"PSNR (dB)", "SSIM (luma)", "MS-SSIM (luma)", "SSIM (R, G, B)"};
constexpr const char *kMeasureFormats[kMeasures] = {" %.2f |", " %.4f |", " %.4f |", " %.4f |"};
constexpr const char *kDifferenceFormats[kMeasures] = {" %+.2f |", " %+.4f |", " %+.4f |", " %+.4f |"};

// A rate and the measures found there. The NaN defaults mean "no value": JpegCurve::at() returns
// them for a rate off the curve, and means() looks for them to leave a photograph out.
struct Point {
    double bpp = NAN;
    std::array<double, kMeasures> m{NAN, NAN, NAN, NAN};
};

// The initialisers must stay in the order of the Measure enumerators, since later code picks them
// out by that index.
Point measure(const tools::Image &picture, const tools::Image &decoded, double bpp) {
    return {bpp,
            {psnr(decoded, picture), tools::luma_ssim(picture, decoded), tools::luma_ms_ssim(picture, decoded),
             tools::ssim(picture, decoded)}};
}

// The encoder's output is counted in 32-bit words. For a 720 x 576 frame of 414720 pixels, 6480
// words are 207360 bits, or 0.5 bits per pixel.
double bpp_of(size_t words, const tools::Image &picture) {
    return 32.0 * static_cast<double>(words) / (static_cast<double>(picture.width) * picture.height);
}

// The settings come by value, so setting the quality here leaves the caller's variant as it was.
// The scratch is passed in so that the many trial encodes of a search can share one.
std::vector<uint32_t> encode_at(const tools::Image &picture, EncoderSettings settings, double quality,
                                EncoderScratch &scratch) {
    settings.quality = quality;
    EncodedPicture out;
    encode_picture(picture.view(), settings, scratch, out);
    return out.words;
}

// The finest quality whose coding stays within the target.
double quality_for(const tools::Image &picture, const EncoderSettings &settings, double target,
                   EncoderScratch &scratch) {
    // Bisection over the quality, relying on the size growing with it. Eighteen halvings narrow
    // the range to 100 / 2^18, about 0.0004. The lower end moves only to a quality that was
    // encoded and found to fit, so for a target between the sizes at 50 and 75 the first steps
    // give lo = 50, then hi = 75. If no trial fits, the result is 0.
    double lo = 0.0, hi = 100.0;
    for (int step = 0; step < 18; ++step) {
        const double mid = (lo + hi) / 2.0;
        if (bpp_of(encode_at(picture, settings, mid, scratch).size(), picture) <= target)
            lo = mid;
        else
            hi = mid;
    }
    return lo;
}

// The search returns a quality and not its words, and its last trial may have been one that was
// too large, so the picture is encoded once more at the chosen quality. The point carries the rate
// actually reached, which can lie below the target.
Point ours_at(const tools::Image &picture, const EncoderSettings &settings, double target) {
    EncoderScratch scratch;
    const std::vector<uint32_t> words =
        encode_at(picture, settings, quality_for(picture, settings, target, scratch), scratch);
    return measure(picture, decode(words, picture.width, picture.height), bpp_of(words.size(), picture));
}

// A JPEG curve: the rate of every quality 1 to 100; the measures only of
// the qualities a rate asked for lies between.
class JpegCurve {
  public:
    // Compresses the picture a hundred times but keeps just the sizes; decoding and SSIM are left
    // to measured(). The curve holds a reference to the picture, which must outlive it. Rates
    // count the whole JPEG, headers included, and a quality whose compression came back empty is
    // left out.
    JpegCurve(const tools::Image &picture, tools::JpegChroma chroma) : picture_(picture), chroma_(chroma) {
        const double pixels = static_cast<double>(picture.width) * picture.height;
        for (int q = 1; q <= 100; ++q) {
            const std::vector<uint8_t> data = tools::jpeg_compress(picture, q, chroma);
            if (!data.empty()) points_.push_back({q, 8.0 * static_cast<double>(data.size()) / pixels, {}});
        }
        // at() looks for neighbours in rate, not in quality, and a higher quality is not bound to
        // give a larger file.
        std::sort(points_.begin(), points_.end(), [](const Entry &a, const Entry &b) { return a.bpp < b.bpp; });
    }

    // The curve at a rate, interpolated linearly between its two nearest
    // points; NaN outside its range.
    Point at(double bpp) {
        // The first pair of neighbours enclosing the rate is used, so at most two qualities are
        // decoded per call. With points at 0.48 and 0.52 bpp and a rate of 0.49, f is 0.25; PSNRs
        // of 30.0 and 30.4 dB then give 30.1.
        for (size_t k = 1; k < points_.size(); ++k) {
            if (points_[k - 1].bpp <= bpp && bpp <= points_[k].bpp) {
                // Both references point into points_, which does not change size after the
                // constructor, so measuring the second entry leaves the first reference valid.
                const Point &a = measured(points_[k - 1]), &b = measured(points_[k]);
                const double f = (bpp - a.bpp) / (b.bpp - a.bpp);
                Point out{bpp, {}};
                for (int m = 0; m < kMeasures; ++m) out.m[m] = a.m[m] + f * (b.m[m] - a.m[m]);
                return out;
            }
        }
        // A default Point, with NaN in the rate and in all the measures. Returning the end point
        // instead would compare pictures at different rates.
        return {};
    }

  private:
    struct Entry {
        int quality;
        double bpp;
        // Empty until at() first needs this quality, then kept for later rates that fall beside
        // it.
        std::optional<Point> point;
    };
    // Compresses again at the entry's quality, since the constructor dropped the data, and stores
    // the result in the entry. This writes to the curve, so a curve belongs to one thread;
    // measure_photo() makes its own pair for each photograph.
    const Point &measured(Entry &e) {
        if (!e.point) {
            tools::Image decoded;
            tools::jpeg_decompress(tools::jpeg_compress(picture_, e.quality, chroma_), decoded);
            e.point = measure(picture_, decoded, e.bpp);
        }
        return *e.point;
    }
    const tools::Image &picture_;
    tools::JpegChroma chroma_;
    std::vector<Entry> points_;
};

// One photograph at one size: each variant's point at each target and the
// two JPEGs at the first variant's rate.
struct Row {
    std::string label;
    tools::PhotoSet set = tools::PhotoSet::kTuning;
    std::vector<std::vector<Point>> ours;  // [variant][target]
    std::vector<Point> jpeg420, jpeg422;   // [target]
};

// Fills one row, which must come in empty because the points are appended. Returns false, with the
// row untouched, when the photograph can't be loaded.
bool measure_photo(const Options &o, const tools::Photo &photo, const PictureSize &size, Row &row) {
    tools::Image picture;
    if (!tools::load_measured_photo("rd_compare", photo, size.width, size.height, picture)) return false;
    JpegCurve c420(picture, tools::JpegChroma::k420), c422(picture, tools::JpegChroma::k422);
    row.label = photo.label;
    row.set = photo.set;
    for (const Variant &v : o.variants) {
        std::vector<Point> points;
        for (double target : o.targets) points.push_back(ours_at(picture, v.settings, target));
        row.ours.push_back(points);
    }
    // The JPEGs are read at the rate the first variant reached, not at the target. If it stopped
    // at 0.497 bpp for a target of 0.5, both curves are asked for 0.497, so the bits it left
    // unused don't count against it.
    for (size_t t = 0; t < o.targets.size(); ++t) {
        row.jpeg420.push_back(c420.at(row.ours[0][t].bpp));
        row.jpeg422.push_back(c422.at(row.ours[0][t].bpp));
    }
    return true;
}

// Means over the photographs of a set where both JPEGs reach the rate.
struct Means {
    int photos = 0;
    double bpp = 0;
    std::array<std::array<double, kMeasures>, kMaxVariants> ours{};
    std::array<double, kMeasures> j420{}, j422{};
};

Means means(const Options &o, const std::vector<const Row *> &rows, size_t t) {
    Means s;
    for (const Row *r : rows) {
        // A photograph missing from either JPEG curve is dropped for our variants as well, so that
        // all columns average the same pictures. Testing the PSNR is enough, because at() gives
        // NaN for all measures together when the rate is out of range.
        if (std::isnan(r->jpeg420[t].m[kPsnr]) || std::isnan(r->jpeg422[t].m[kPsnr])) continue;
        ++s.photos;
        s.bpp += r->ours[0][t].bpp;
        for (int m = 0; m < kMeasures; ++m) {
            s.j420[m] += r->jpeg420[t].m[m], s.j422[m] += r->jpeg422[t].m[m];
            for (size_t v = 0; v < o.variants.size(); ++v) s.ours[v][m] += r->ours[v][t].m[m];
        }
    }
    // With no photograph left the divisor is 1, which leaves zeros instead of NaN; print_set()
    // sees photos == 0 and skips the line.
    const double n = std::max(1, s.photos);
    s.bpp /= n;
    for (int m = 0; m < kMeasures; ++m) {
        s.j420[m] /= n, s.j422[m] /= n;
        for (size_t v = 0; v < o.variants.size(); ++v) s.ours[v][m] /= n;
    }
    return s;
}

// Prints the tables of one set at one size: the first variant against both JPEGs, then all
// variants side by side if there are several, then single photographs on request. A set without
// photographs prints nothing.
void print_set(const Options &o, const PictureSize &size, tools::PhotoSet set, const std::vector<Row> &all) {
    std::vector<const Row *> rows;
    for (const Row &r : all)
        if (r.set == set) rows.push_back(&r);
    if (rows.empty()) return;
    const size_t nv = o.variants.size();
    std::printf("\n### %s, %s (%zu photographs), %s against JPEG\n\n", size.name, tools::photo_set_name(set),
                rows.size(), o.variants[0].label.c_str());
    std::printf("| bpp | photos |");
    for (int m = 0; m < kMeasures; ++m)
        std::printf(" %s | 4:2:0 | 4:2:2 | - 4:2:0 | - 4:2:2 |", kMeasureNames[m]);
    std::printf("\n|---|---|");
    // Five columns per measure (ours, two JPEGs, two differences) after the two leading ones. The
    // header, this separator and the data loop must agree on that count or the Markdown table
    // breaks.
    for (int k = 0; k < 5 * kMeasures; ++k) std::printf("---|");
    std::printf("\n");
    for (size_t t = 0; t < o.targets.size(); ++t) {
        const Means s = means(o, rows, t);
        if (s.photos == 0) continue;
        std::printf("| %.3f | %d |", s.bpp, s.photos);
        for (int m = 0; m < kMeasures; ++m) {
            std::printf(kMeasureFormats[m], s.ours[0][m]);
            std::printf(kMeasureFormats[m], s.j420[m]);
            std::printf(kMeasureFormats[m], s.j422[m]);
            std::printf(kDifferenceFormats[m], s.ours[0][m] - s.j420[m]);
            std::printf(kDifferenceFormats[m], s.ours[0][m] - s.j422[m]);
        }
        std::printf("\n");
    }
    // These lines are headed by the target and not a measured rate, since the variants may each
    // stop at a slightly different rate below it.
    if (nv > 1) {
        std::printf("\nVariants (%s):\n\n| bpp |", tools::photo_set_name(set));
        for (int m = 0; m < kMeasures; ++m)
            for (const Variant &v : o.variants) std::printf(" %s %s |", v.label.c_str(), kMeasureNames[m]);
        std::printf("\n|---|");
        for (size_t k = 0; k < nv * kMeasures; ++k) std::printf("---|");
        std::printf("\n");
        for (size_t t = 0; t < o.targets.size(); ++t) {
            const Means s = means(o, rows, t);
            if (s.photos == 0) continue;
            std::printf("| %.2f |", o.targets[t]);
            for (int m = 0; m < kMeasures; ++m)
                for (size_t v = 0; v < nv; ++v) std::printf(kMeasureFormats[m], s.ours[v][m]);
            std::printf("\n");
        }
    }
    if (!o.per_photo) return;
    std::printf("\n| photograph | bpp | %s PSNR | JPEG 4:2:0 | JPEG 4:2:2 | %s SSIM | SSIM 4:2:0 | SSIM 4:2:2 |\n",
                o.variants[0].label.c_str(), o.variants[0].label.c_str());
    std::printf("|---|---|---|---|---|---|---|---|\n");
    // Photographs left out of the means still appear here, with NaN in the columns of a JPEG that
    // doesn't reach the rate.
    for (const Row *r : rows)
        for (size_t t = 0; t < o.targets.size(); ++t)
            std::printf("| %s | %.3f | %.2f | %.2f | %.2f | %.4f | %.4f | %.4f |\n", r->label.c_str(),
                        r->ours[0][t].bpp, r->ours[0][t].m[kPsnr], r->jpeg420[t].m[kPsnr], r->jpeg422[t].m[kPsnr],
                        r->ours[0][t].m[kSsim], r->jpeg420[t].m[kSsim], r->jpeg422[t].m[kSsim]);
}

// The steady clock can't jump when the system time is set. Its starting point is arbitrary, so
// only differences between two readings mean anything.
double seconds_now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Takes a copy because it sorts. An even count gives the mean of the two middle values, so 4, 1,
// 3, 2 yields 2.5; an empty list gives NaN.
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
        // The nearest size may lie on either side of the rate, unlike quality_for(), which stays
        // at or below it. The strict comparison keeps the lower quality on a tie.
        if (std::fabs(b - bpp) < best_gap) best_gap = std::fabs(b - bpp), best = q;
    }
    return best;
}

// Encode times of one picture at one rate, ours (each variant) and
// tjCompress2 (4:2:2 and 4:2:0) taking turns, on this thread; medians in
// milliseconds. `ours` is the first variant's.
struct Timing {
    double ours = 0, jpeg422 = 0, jpeg420 = 0, bpp = 0, bpp422 = 0, bpp420 = 0;
    std::vector<double> variants;  // each variant's median
};

// All searching is done before the clock starts, so the rounds time nothing but encoding at fixed
// qualities. At least one variant is required, as the first one supplies t.ours and the reported
// rate.
Timing time_picture(const tools::Image &picture, const std::vector<Variant> &variants, double target,
                    int repetitions) {
    EncoderScratch scratch;
    std::vector<EncoderSettings> settings;
    for (const Variant &v : variants) {
        settings.push_back(v.settings);
        settings.back().quality = quality_for(picture, v.settings, target, scratch);
    }
    const int q422 = jpeg_quality_for(picture, tools::JpegChroma::k422, target);
    const int q420 = jpeg_quality_for(picture, tools::JpegChroma::k420, target);
    tjhandle handle = tjInitCompress();
    // The bound for 4:4:4 also covers 4:2:2 and 4:2:0, which carry fewer chroma samples, so one
    // buffer serves both.
    const unsigned long capacity = tjBufSize(picture.width, picture.height, TJSAMP_444);
    unsigned char *buffer = tjAlloc(static_cast<int>(capacity));
    auto jpeg = [&](int quality, int subsampling) {
        // The size goes in as the buffer's capacity and comes back as the bytes written, so it is
        // set afresh for each call. TJFLAG_NOREALLOC keeps the library in the given buffer, which
        // also keeps reallocation out of the measured time. A pitch of 0 means tightly packed
        // rows.
        unsigned long size = capacity;
        tjCompress2(handle, picture.rgb.data(), picture.width, 0, picture.height, TJPF_RGB, &buffer, &size,
                    subsampling, quality, TJFLAG_ACCURATEDCT | TJFLAG_NOREALLOC);
        return size;
    };
    std::vector<std::vector<double>> ours(settings.size());
    std::vector<double> j422, j420;
    Timing t;
    EncodedPicture out;
    for (int r = 0; r < repetitions + 1; ++r) {
        double bpp0 = 0;
        // The variants' order turns round every other round.
        for (size_t k = 0; k < settings.size(); ++k) {
            // With three variants, even rounds run 0, 1, 2 and odd rounds 2, 1, 0, so that no
            // variant always profits from what the one before it left in the caches.
            const size_t v = r % 2 == 0 ? k : settings.size() - 1 - k;
            const double t0 = seconds_now();
            encode_picture(picture.view(), settings[v], scratch, out);
            if (r > 0) ours[v].push_back(1e3 * (seconds_now() - t0));
            if (v == 0) bpp0 = out.bits_per_pixel();
        }
        double t1 = seconds_now();
        const unsigned long size422 = jpeg(q422, TJSAMP_422);
        double t2 = seconds_now();
        const unsigned long size420 = jpeg(q420, TJSAMP_420);
        double t3 = seconds_now();
        // The first round brings code, buffers and scratch into use. Its times are discarded, but
        // the rates are taken from it, since qualities and settings stay the same in the later
        // rounds.
        if (r == 0) {  // a warm-up round, not counted
            const double pixels = static_cast<double>(picture.width) * picture.height;
            t.bpp = bpp0, t.bpp422 = 8.0 * size422 / pixels, t.bpp420 = 8.0 * size420 / pixels;
            continue;
        }
        j422.push_back(1e3 * (t2 - t1)), j420.push_back(1e3 * (t3 - t2));
    }
    tjFree(buffer);
    tjDestroy(handle);
    for (const std::vector<double> &v : ours) t.variants.push_back(median(v));
    t.ours = t.variants[0], t.jpeg422 = median(j422), t.jpeg420 = median(j420);
    return t;
}

void print_times(const Options &o) {
    for (const PictureSize &size : o.sizes) {
        std::printf(
            "\n### Encode time, %s, one thread (medians of %d runs per photograph, then over the photographs)\n\n"
            "| target bpp | photos | ours bpp | ours (ms) | fields per second | tjCompress2 4:2:2 (ms) | 4:2:2 bpp | "
            "ours / 4:2:2 | tjCompress2 4:2:0 (ms) | 4:2:0 bpp | ours / 4:2:0 |\n"
            "|---|---|---|---|---|---|---|---|---|---|---|\n",
            size.name, o.repetitions);
        // Each variant's time against the first's, photograph by photograph
        // (the variants take turns within each round).
        std::string against;
        // The photographs are gone through anew for each target. Each contributes one median per
        // encoder, and the printed figures are medians of those.
        for (double rate : o.targets) {
            std::vector<double> ours, j422, j420, r422, r420, bpp, b422, b420;
            std::vector<std::vector<double>> variant_ms(o.variants.size()), ratio(o.variants.size());
            for (const tools::Photo &photo : tools::measured_photos()) {
                if (std::find(o.sets.begin(), o.sets.end(), photo.set) == o.sets.end()) continue;
                tools::Image picture;
                if (!tools::load_measured_photo("rd_compare", photo, size.width, size.height, picture)) return;
                const Timing t = time_picture(picture, o.variants, rate, o.repetitions);
                ours.push_back(t.ours), j422.push_back(t.jpeg422), j420.push_back(t.jpeg420);
                // Ratios are formed per photograph and their median is taken afterwards, so the
                // ratio column need not equal the quotient of the two time columns. Times of 2, 6
                // and 12 ms against 1, 4 and 4 have medians 6 and 4, a quotient of 1.5, but the
                // ratios 2, 1.5 and 3 have the median 2.
                r422.push_back(t.ours / t.jpeg422), r420.push_back(t.ours / t.jpeg420);
                bpp.push_back(t.bpp), b422.push_back(t.bpp422), b420.push_back(t.bpp420);
                for (size_t v = 0; v < o.variants.size(); ++v)
                    variant_ms[v].push_back(t.variants[v]), ratio[v].push_back(t.variants[v] / t.ours);
            }
            // A 576-line frame counts as two fields, so 8 ms per frame is 250 fields per second,
            // and 8 ms per single-field picture is 125.
            const int fields = size.height == 576 ? 2 : 1;
            std::printf("| %.2f | %zu | %.3f | %.2f | %.0f | %.2f | %.3f | %.2f | %.2f | %.3f | %.2f |\n", rate,
                        ours.size(), median(bpp), median(ours), 1e3 * fields / median(ours), median(j422),
                        median(b422), median(r422), median(j420), median(b420), median(r420));
            // A line can take long to measure; flushing shows it as soon as it is ready, even when
            // the output goes to a file or pipe.
            std::fflush(stdout);
            char row[64];
            std::snprintf(row, sizeof row, "| %.2f |", rate);
            // The lines of the second table are gathered while the first is being printed, because
            // both come from the same runs and Markdown tables can't be interleaved.
            against += row;
            for (size_t v = 1; v < o.variants.size(); ++v) {
                std::snprintf(row, sizeof row, " %.2f | %.3f |", median(variant_ms[v]), median(ratio[v]));
                against += row;
            }
            against += "\n";
        }
        if (o.variants.size() < 2) continue;
        std::printf("\nEach variant in turn with %s (its time, ms, and over %s's, medians over the photographs):\n\n"
                    "| target bpp |",
                    o.variants[0].label.c_str(), o.variants[0].label.c_str());
        for (size_t v = 1; v < o.variants.size(); ++v)
            std::printf(" %s (ms) | %s / %s |", o.variants[v].label.c_str(), o.variants[v].label.c_str(),
                        o.variants[0].label.c_str());
        std::printf("\n|---|");
        for (size_t v = 1; v < o.variants.size(); ++v) std::printf("---|---|");
        std::printf("\n%s", against.c_str());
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
    // Doubling repeats each source pixel over a 2 x 2 block: the pixel at x = 5, y = 3 is read
    // from x = 2, y = 1, which is index 362 in rows of 360.
    tools::Image frame{720, 576, std::vector<uint8_t>(720 * 576 * 3)};
    for (int32_t y = 0; y < 576; ++y)
        for (int32_t x = 0; x < 720; ++x)
            for (int c = 0; c < 3; ++c) frame.rgb[(y * 720 + x) * 3 + c] = small.rgb[((y / 2) * 360 + x / 2) * 3 + c];
    std::printf("\n| tune | test photograph | picture type | quality | bpp | PSNR (dB) |\n|---|---|---|---|---|---|\n");
    for (const Tune tune : {Tune::kPsnr, Tune::kPerceptual})
    for (const tools::Image *p : {&small, &frame}) {
        for (double quality : {40.0, 60.0, 80.0}) {
            EncoderSettings settings;
            settings.quality = quality;
            settings.tune = tune;
            EncodedPicture out;
            if (encode_picture(p->view(), settings, out) != EncodeStatus::kOk) return;
            // The address tells the two images apart: the photograph at its own size is type 1,
            // the doubled frame type 0.
            const uint32_t type = p == &small ? 1 : 0;
            std::printf("| %s | %d x %d | %u | %.0f | %.4f | %.3f |\n", tune == Tune::kPsnr ? "psnr" : "perceptual",
                        p->width, p->height, type, quality,
                        out.bits_per_pixel(), psnr(decode(out.words, p->width, p->height), *p));
        }
    }
}

// Empty parts are kept, so "a,,b" gives three parts and an empty string gives one empty part. The
// result therefore has at least one element.
std::vector<std::string> split(const std::string &s, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t end = s.find(separator, start);
        // For the last part end is npos, and substr cuts the oversized length back to the end of
        // the string.
        parts.push_back(s.substr(start, end - start));
        if (end == std::string::npos) return parts;
        start = end + 1;
    }
}

// Sets one key of a variant; false for an unknown key or value.
bool set_key(const std::string &key, const std::string &text, EncoderSettings &s) {
    // Converted before the key is known, and simply unused for tune. A tune other than the two
    // names matches none of the later keys either and so ends at the final return false. The
    // integer settings drop the fraction, so effort=2.9 becomes 2.
    const double value = std::atof(text.c_str());
    if (key == "tune" && (text == "psnr" || text == "perceptual"))
        s.tune = text == "psnr" ? Tune::kPsnr : Tune::kPerceptual;
    else if (key == "rounding")
        s.rounding = value;
    else if (key == "lambda")
        s.lambda = value;
    else if (key == "effort")
        s.effort = static_cast<int>(value);
    else if (key == "chroma_fine")
        s.perceptual.chroma.fine = value;
    else if (key == "chroma_coarse")
        s.perceptual.chroma.coarse = value;
    else if (key == "luma_along")
        s.perceptual.luma.along_lines = value;
    else if (key == "luma_across")
        s.perceptual.luma.across_lines = value;
    else if (key == "coherence")
        s.perceptual.coherence = value;
    else if (key == "coherent_levels_from")
        s.perceptual.coherent_levels_from = static_cast<int32_t>(value);
    else
        return false;
    return true;
}

bool parse_variant(const std::string &text, Variant &v) {
    // The label ends at the first colon. "soft:tune=psnr,lambda=0.1" changes two settings under
    // the label "soft", while "soft" alone measures the defaults under that name. Keys not given
    // keep their defaults, and if a key is repeated the last value counts.
    const size_t colon = text.find(':');
    v.label = text.substr(0, colon);
    if (colon == std::string::npos) return true;
    for (const std::string &item : split(text.substr(colon + 1), ',')) {
        // Lets a trailing or doubled comma pass, and a label followed by a bare colon.
        if (item.empty()) continue;
        const size_t eq = item.find('=');
        if (eq == std::string::npos || !set_key(item.substr(0, eq), item.substr(eq + 1), v.settings)) return false;
    }
    return true;
}

bool parse(int argc, char **argv, Options &o) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // An option that needs a value but stands last fails its own test, falls through to the
        // final else and brings up the usage message.
        const bool has_value = i + 1 < argc;
        if (a == "--set" && has_value) {
            const std::string set = argv[++i];
            if (set == "tuning")
                o.sets = {tools::PhotoSet::kTuning};
            else if (set == "report")
                o.sets = {tools::PhotoSet::kReport};
            else if (set != "all")
                return false;
        } else if (a == "--sizes" && has_value) {            o.sizes.clear();
            // A list given here replaces both defaults, and its order is the order in which the
            // tables are printed.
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
            // Without a worker no photograph would be measured and the tables would come out of
            // empty rows, hence at least one.
            o.threads = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--time") {
            o.time = true;
        } else if (a == "--repetitions" && has_value) {
            // At least one counted round, so that the medians in time_picture() have a value to
            // work on.
            o.repetitions = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--test-points") {
            o.test_points = true;
            // The path is optional: the next argument is taken as one unless it starts with a
            // dash, so "--test-points --time" keeps the default photograph.
            if (has_value && argv[i + 1][0] != '-') o.test_photo = argv[++i];
        } else {
            return false;
        }
    }
    // Comes after the loop so that a variant from the command line takes the place of the plain
    // defaults instead of joining them.
    if (o.variants.empty()) o.variants.push_back({"ours", EncoderSettings{}});
    return true;
}

}  // namespace

// Exit status 2 stands for a bad command line and 1 for a photograph that couldn't be loaded for
// the tables.
int main(int argc, char **argv) {
    Options o;
    if (!parse(argc, argv, o)) {
        std::fprintf(stderr,
                     "usage: rd_compare [--set tuning|report|all] [--sizes frame,picture] [--targets BPP,...] "
                     "[--variant LABEL:KEY=VALUE,...]... [--per-photo] [--threads N] [--time [--repetitions N]] "
                     "[--test-points [PATH]]\n");
        return 2;
    }
    std::printf("Photographs of lomiri-wallpapers-16.04, plasma-workspace-wallpapers, mate-backgrounds and "
                "lomiri-wallpapers-20.04; bits per pixel of the whole compressed picture; PSNR over R, G and B; SSIM "
                "(11 x 11 Gaussian window, sigma 1.5) and MS-SSIM of the luma, SSIM of R, G and B averaged.\n");
    // Lists the settings in force under each label, defaults included, so that the tables can be
    // read without the command line.
    for (const Variant &v : o.variants) {
        const EncoderSettings &s = v.settings;
        std::printf("- %s: tune %s, rounding %.3f, lambda %.3f, effort %d", v.label.c_str(),
                    s.tune == Tune::kPsnr ? "psnr" : "perceptual", s.rounding, s.lambda, s.effort);
        if (s.tune == Tune::kPerceptual)
            std::printf(", chroma share %.2f to %.2f, a frame's luma along lines %.2f and across %.2f, fields together "
                        "from level %d by %.2f",
                        s.perceptual.chroma.fine, s.perceptual.chroma.coarse, s.perceptual.luma.along_lines,
                        s.perceptual.luma.across_lines, s.perceptual.coherent_levels_from, s.perceptual.coherence);
        std::printf("\n");
    }
    std::vector<const tools::Photo *> photos;
    for (const tools::Photo &p : tools::measured_photos())
        if (std::find(o.sets.begin(), o.sets.end(), p.set) != o.sets.end()) photos.push_back(&p);
    for (const PictureSize &size : o.sizes) {
        // All rows exist before the workers start, and each worker writes only to the rows whose
        // index it has drawn, so they need no lock. The rows also keep the order of the
        // photographs, whichever thread finishes first.
        std::vector<Row> rows(photos.size());
        std::atomic<size_t> next{0};
        std::atomic<bool> failed{false};
        std::mutex progress;
        std::vector<std::thread> workers;
        for (int w = 0; w < o.threads; ++w)
            workers.emplace_back([&] {
                // The atomic increment hands each index to exactly one worker. A free worker draws
                // the next photograph, which evens out the load when some take longer than others.
                for (size_t k; (k = next++) < photos.size();) {
                    if (!measure_photo(o, *photos[k], size, rows[k])) failed = true;
                    // The lock covers just the progress line. That line goes to stderr, so the
                    // Markdown on stdout can be redirected to a file without it.
                    const std::lock_guard<std::mutex> lock(progress);
                    std::fprintf(stderr, "%s, %s\n", size.name, photos[k]->label.c_str());
                }
            });
        // Joining comes first because the rows and the failure flag are complete only when all
        // workers have ended. One failed photograph doesn't stop the others, but no tables are
        // printed for that size.
        for (std::thread &t : workers) t.join();
        if (failed) return 1;
        for (tools::PhotoSet set : o.sets) print_set(o, size, set, rows);
        std::fflush(stdout);
    }
    // By now the measuring threads have ended, so they don't compete with the timed encodes for
    // the processor.
    if (o.time) print_times(o);
    if (o.test_points) print_test_points(o.test_photo);
    return 0;
}
