// Binary PPM reading and writing.
#include "pictures/picture_file.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

namespace morvel::encode {

namespace {

// The next header number, skipping white space and comments; -1 if none.
long next_number(FILE *f) {
    int c = std::fgetc(f);
    // White space and comments may alternate any number of times, so each comment ends by going
    // back to the white-space skip. A comment that runs to the end of the file leaves EOF, which
    // the next test refuses.
    for (;;) {
        while (c != EOF && std::isspace(c)) c = std::fgetc(f);
        if (c != '#') break;
        while (c != EOF && c != '\n') c = std::fgetc(f);
    }
    if (c == EOF || !std::isdigit(c)) return -1;
    long v = 0;
    // The bound stops v long before it could overflow: it is below 1000000 before each step, so at
    // most 9999999 after it. With 12345678 the loop stops at 1234567, and the 8 left in c fails
    // the white-space test below.
    while (c != EOF && std::isdigit(c) && v < 1000000) {
        v = v * 10 + (c - '0');
        c = std::fgetc(f);
    }
    // The single white space character after the maximum value ends the header.
    if (c == EOF || !std::isspace(c)) return -1;
    return v;
}

}  // namespace

bool read_ppm(const std::string &path, RgbPicture &out, std::string &error) {
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) {
        error = "cannot open " + path;
        return false;
    }
    bool ok = std::fgetc(f) == 'P' && std::fgetc(f) == '6';
    // A header number that is missing or zero turns all later ones into -1 without reading on, so
    // the single test below covers every failure.
    const long w = ok ? next_number(f) : -1;
    const long h = w > 0 ? next_number(f) : -1;
    const long maxval = h > 0 ? next_number(f) : -1;
    ok = ok && w > 0 && h > 0 && w <= 65535 && h <= 65535 && maxval == 255;
    if (ok) {
        out.width = static_cast<int32_t>(w);
        out.height = static_cast<int32_t>(h);
        out.rgb.resize(static_cast<size_t>(w) * h * 3);
        ok = std::fread(out.rgb.data(), 1, out.rgb.size(), f) == out.rgb.size();
    }
    std::fclose(f);
    // By now out may hold the new size and only part of the samples, so its contents count only
    // when the result is true.
    if (!ok) error = path + " is not a binary PPM of 8-bit samples";
    return ok;
}

bool write_ppm(const std::string &path, const RgbPicture &picture) {
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    std::fprintf(f, "P6\n%d %d\n255\n", picture.width, picture.height);
    const bool ok = std::fwrite(picture.rgb.data(), 1, picture.rgb.size(), f) == picture.rgb.size();
    // The file is closed first, so that happens even after a short write, and an error that shows
    // only when buffered bytes are flushed still makes the result false.
    return std::fclose(f) == 0 && ok;
}

// Output sample k covers the source interval from start + k * scale, scale long; each weight is
// the share of that interval lying in one source sample. With source 6, scale 1.5 and start 0,
// sample 1 covers 1.5 to 3: first is 1 and the weights are 1/3 and 2/3.
std::vector<FitSpan> fit_spans(int32_t source, double scale, double start, int32_t n) {
    std::vector<FitSpan> out(n);
    for (int32_t k = 0; k < n; ++k) {
        const double a = start + k * scale, b = a + scale;
        const int32_t first = std::max(0, static_cast<int32_t>(std::floor(a)));
        // Subtracting 1 after rounding up leaves out a sample that the interval merely touches: an
        // end at exactly 3 gives last = 2.
        const int32_t last = std::min(source - 1, static_cast<int32_t>(std::ceil(b)) - 1);
        out[k].first = first;
        for (int32_t i = first; i <= last; ++i) {
            const double w = std::min(b, i + 1.0) - std::max(a, static_cast<double>(i));
            out[k].weights.push_back(std::max(0.0, w) / scale);
        }
    }
    return out;
}

// The smaller ratio keeps the output inside the source in both directions. From 720 x 576 to 360 x
// 240 the ratios are 2 and 2.4; with 2, fit_picture uses 480 rows and crops 48 at the top and 48
// at the bottom.
double fit_scale(int32_t in_width, int32_t in_height, int32_t width, int32_t height) {
    return std::min(static_cast<double>(in_width) / width, static_cast<double>(in_height) / height);
}

RgbPicture fit_picture(const RgbPicture &in, int32_t width, int32_t height) {
    // One source step per output sample, the same both ways, large enough to
    // cover the output; the rest of the source is cropped evenly.
    const double scale = fit_scale(in.width, in.height, width, height);
    const std::vector<FitSpan> xs = fit_spans(in.width, scale, (in.width - scale * width) / 2.0, width);
    const std::vector<FitSpan> ys = fit_spans(in.height, scale, (in.height - scale * height) / 2.0, height);
    // Rows are resampled first, at the source's full height, then columns. The intermediate values
    // stay unrounded doubles, so rounding happens once, at the end.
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
    RgbPicture out{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 3)};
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

// Both pictures must have the same size, since a's length also indexes b. A difference of 1 in
// every sample gives about 48.13 dB; identical pictures, whose ratio would divide by zero, get 99.
double psnr(const RgbPicture &a, const RgbPicture &b) {
    double sum = 0.0;
    for (size_t i = 0; i < a.rgb.size(); ++i) {
        const double d = static_cast<double>(a.rgb[i]) - b.rgb[i];
        sum += d * d;
    }
    const double mse = sum / static_cast<double>(a.rgb.size());
    return mse > 0.0 ? 10.0 * std::log10(255.0 * 255.0 / mse) : 99.0;
}

}  // namespace morvel::encode
