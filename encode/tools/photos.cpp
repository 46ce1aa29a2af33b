// Photographs, JPEG through TurboJPEG, resizing, PPM and PSNR for the tools.
#include "encode/tools/photos.h"

#include <turbojpeg.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

namespace morvel::tools {

// The list is built on the first call and later calls return a reference to the same vector, so
// callers may keep it. The order here is the order of rd_compare's table rows, which are labelled
// with the part of the name before "_by_".
const std::vector<std::string> &photo_names() {
    static const std::vector<std::string> names = {
        "Bridge_by_Sander_Klootwijk.jpg",       "Dragonfly_by_Bolly.jpg",
        "Picture_0B_by_freespace.jpg",          "Picture_1A_by_freespace.jpg",
        "Wine_by_Jakkub_Mede.jpg",              "aitzgorri_by_Aitzol_Berasategi.jpg",
        "free_by_Peter_Nerlich.jpg",            "friends_by_Aitzol_Berasategi.jpg",
        "greentock_by_Peter_Nerlich.jpg",       "life_by_Aitzol_Berasategi.jpg",
        "picosdeeuropa_by_Aitzol_Berasategi.jpg", "seeding_by_Clements_Engelhardt.jpg",
        "sunset_by_Aitzol_Berasategi.jpg",
    };
    return names;
}

// `error` is written only on failure. When the header parses but the pixels do not decode, `out`
// has already been resized, so use it only after true.
bool load_jpeg(const std::string &path, Image &out, std::string &error) {
    std::ifstream f(path, std::ios::binary);
    if (!f) {
        error = "cannot open " + path;
        return false;
    }
    const std::vector<uint8_t> data((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    if (!jpeg_decompress(data, out)) {
        error = "cannot decode " + path;
        return false;
    }
    return true;
}

// The header is read first because the pixel buffer must be sized from its width and height before
// the second call fills it.
bool jpeg_decompress(const std::vector<uint8_t> &jpeg, Image &out) {
    tjhandle h = tjInitDecompress();
    if (!h) return false;
    int w = 0, ht = 0, subsampling = 0, colourspace = 0;
    bool ok = tjDecompressHeader3(h, jpeg.data(), static_cast<unsigned long>(jpeg.size()), &w, &ht, &subsampling,
                                  &colourspace) == 0;
    if (ok) {
        out.width = w;
        out.height = ht;
        out.rgb.assign(static_cast<size_t>(w) * ht * 3, 0);
        // The 0 after the width is the pitch: rows are packed with no padding, w * 3 bytes each,
        // which is the layout Image uses throughout.
        ok = tjDecompress2(h, jpeg.data(), static_cast<unsigned long>(jpeg.size()), out.rgb.data(), w, 0, ht, TJPF_RGB,
                           TJFLAG_ACCURATEDCT) == 0;
    }
    tjDestroy(h);
    return ok;
}

// Failure is reported as an empty vector, which rd_compare tests for.
std::vector<uint8_t> jpeg_compress(const Image &in, int quality) {
    tjhandle h = tjInitCompress();
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    std::vector<uint8_t> out;
    // A null buffer with size 0 lets TurboJPEG allocate the output itself, so the bytes are copied
    // out and the buffer is released with tjFree, not free or delete.
    if (h && tjCompress2(h, in.rgb.data(), in.width, 0, in.height, TJPF_RGB, &buffer, &size, TJSAMP_420, quality,
                         TJFLAG_ACCURATEDCT) == 0)
        out.assign(buffer, buffer + size);
    tjFree(buffer);
    if (h) tjDestroy(h);
    return out;
}

namespace {

// Weights of the source samples that output sample k (of n over a source of
// m samples, offset by `start` source samples) covers.
struct Span {
    // weights[i] belongs to source sample first + i.
    int32_t first;
    std::vector<double> weights;
};

// Output sample k covers the source interval from a to b, and each source sample weighs in by its
// overlap divided by scale, so the weights of a fully covered interval add up to 1. With source 5,
// scale 2.5, start 0 and n 2, sample 0 takes sources 0 to 2 at 0.4, 0.4, 0.2 and sample 1 takes 2
// to 4 at 0.2, 0.4, 0.4.
std::vector<Span> spans(int32_t source, double scale, double start, int32_t n) {
    std::vector<Span> out(n);
    for (int32_t k = 0; k < n; ++k) {
        const double a = start + k * scale, b = a + scale;
        // Rounding can put a just below 0 or b just above the source size; the two clamps keep the
        // indices inside the image.
        const int32_t first = std::max(0, static_cast<int32_t>(std::floor(a)));
        // The - 1 leaves out a sample that b only touches: b = 3.0 ends at sample 2.
        const int32_t last = std::min(source - 1, static_cast<int32_t>(std::ceil(b)) - 1);
        out[k].first = first;
        for (int32_t i = first; i <= last; ++i) {
            const double w = std::min(b, i + 1.0) - std::max(a, static_cast<double>(i));
            out[k].weights.push_back(std::max(0.0, w) / scale);
        }
    }
    return out;
}

}  // namespace

// For 1920 x 1080 to 720 x 576 the scale is min(2.667, 1.875) = 1.875: all rows are used, and 1350
// columns starting at 285.
Image fit_to(const Image &in, int32_t width, int32_t height) {
    // One source step per output sample, the same both ways, large enough to
    // cover the output; the rest of the source is cropped evenly.
    const double scale = std::min(static_cast<double>(in.width) / width, static_cast<double>(in.height) / height);
    const std::vector<Span> xs = spans(in.width, scale, (in.width - scale * width) / 2.0, width);
    const std::vector<Span> ys = spans(in.height, scale, (in.height - scale * height) / 2.0, height);
    // The horizontal pass covers every source row and keeps doubles, so rounding to bytes happens
    // once, after the vertical pass.
    std::vector<double> rows(static_cast<size_t>(width) * in.height * 3, 0.0);
    for (int32_t y = 0; y < in.height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            double acc[3] = {0, 0, 0};
            for (size_t i = 0; i < xs[x].weights.size(); ++i) {
                const uint8_t *p = &in.rgb[(static_cast<size_t>(y) * in.width + xs[x].first + i) * 3];
                for (int c = 0; c < 3; ++c) acc[c] += xs[x].weights[i] * p[c];
            }
            for (int c = 0; c < 3; ++c) rows[(static_cast<size_t>(y) * width + x) * 3 + c] = acc[c];
        }
    }
    Image out{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 3)};
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            for (int c = 0; c < 3; ++c) {
                double acc = 0.0;
                for (size_t i = 0; i < ys[y].weights.size(); ++i)
                    acc += ys[y].weights[i] * rows[((ys[y].first + i) * width + x) * 3 + c];
                out.rgb[(static_cast<size_t>(y) * width + x) * 3 + c] =
                    static_cast<uint8_t>(std::clamp(std::floor(acc + 0.5), 0.0, 255.0));
            }
        }
    }
    return out;
}

// Both images must have the same size, since a's length drives the loop. Identical images give 99
// instead of a division by zero; a difference of 1 in every byte gives about 48.13 dB.
double psnr(const Image &a, const Image &b) {
    double sum = 0.0;
    for (size_t i = 0; i < a.rgb.size(); ++i) {
        const double d = static_cast<double>(a.rgb[i]) - b.rgb[i];
        sum += d * d;
    }
    const double mse = sum / static_cast<double>(a.rgb.size());
    return mse > 0.0 ? 10.0 * std::log10(255.0 * 255.0 / mse) : 99.0;
}

}  // namespace morvel::tools
