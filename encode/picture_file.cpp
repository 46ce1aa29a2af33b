// Binary PPM reading and writing.
#include "encode/picture_file.h"

#include <cctype>
#include <cstdio>

namespace morvel::encode {

namespace {

// The next header number, skipping white space and comments; -1 if none.
long next_number(FILE *f) {
    int c = std::fgetc(f);
    for (;;) {
        while (c != EOF && std::isspace(c)) c = std::fgetc(f);
        // White space and comments may alternate, so the loop ends only at a character that
        // belongs to neither.
        if (c != '#') break;
        while (c != EOF && c != '\n') c = std::fgetc(f);
    }
    if (c == EOF || !std::isdigit(c)) return -1;
    long v = 0;
    // The bound keeps v from overflowing. It stops after a seventh significant digit; an eighth is
    // left in c and fails the white space test below.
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
    // Each number is read only if the one before was positive, so a zero or a failure carries
    // through to maxval.
    const long w = ok ? next_number(f) : -1;
    const long h = w > 0 ? next_number(f) : -1;
    const long maxval = h > 0 ? next_number(f) : -1;
    ok = ok && w > 0 && h > 0 && w <= 65535 && h <= 65535 && maxval == 255;
    if (ok) {
        out.width = static_cast<int32_t>(w);
        out.height = static_cast<int32_t>(h);
        // Widened before multiplying, as 65535 * 65535 * 3 exceeds 32 bits.
        out.rgb.resize(static_cast<size_t>(w) * h * 3);
        // A short file fails here, with out already resized. Bytes after the last sample are not
        // looked at.
        ok = std::fread(out.rgb.data(), 1, out.rgb.size(), f) == out.rgb.size();
    }
    std::fclose(f);
    if (!ok) error = path + " is not a binary PPM of 8-bit samples";
    return ok;
}

bool write_ppm(const std::string &path, const RgbPicture &picture) {
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    std::fprintf(f, "P6\n%d %d\n255\n", picture.width, picture.height);
    const bool ok = std::fwrite(picture.rgb.data(), 1, picture.rgb.size(), f) == picture.rgb.size();
    // fclose comes first so that the file is closed even after a failed write, and an error while
    // flushing counts too.
    return std::fclose(f) == 0 && ok;
}

}  // namespace morvel::encode
