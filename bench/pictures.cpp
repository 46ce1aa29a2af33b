// Benchmark pictures: coded once per run, or read from the folder a native
// run saved them in; kept for the whole run.
#include "bench/pictures.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <tuple>

namespace morvel::bench {
namespace {

// Gives three ways of working: no path codes the pictures, a path with save codes and writes them,
// and a path without save reads them.
struct PictureFolder {
    std::string path;  // empty: code every picture here
    bool save = false;
};

PictureFolder &folder() {
    static PictureFolder f;
    return f;
}

// Shared by both caches and held while a picture is coded or read, so a second caller waits
// instead of seeing a half-filled entry.
std::mutex cache_lock;

// A picture file: width, height, fields, word count, the JPEG's bpp in
// millionths and its byte count, all little-endian 32-bit; then the words and
// the JPEG.
constexpr int kFileHeaderWords = 6;

std::string file_path(const std::string &name) {
    return folder().path + "/" + name + ".words";
}

// Called only in builds that code pictures, hence maybe_unused.
[[maybe_unused]] void save(const std::string &name, const CodedPicture &c) {
    FILE *f = std::fopen(file_path(name).c_str(), "wb");
    // The JPEG's rate is rounded to whole millionths: 1.234567 becomes 1234567. The rate of the
    // words is not stored, because load works it out again from their count.
    const uint32_t header[kFileHeaderWords] = {c.width, c.height, c.fields, static_cast<uint32_t>(c.words.size()),
                                               static_cast<uint32_t>(c.jpeg_bpp * 1e6 + 0.5),
                                               static_cast<uint32_t>(c.jpeg.size())};
    // The result of fclose counts too, since buffered data may not reach the disk until then.
    if (f == nullptr || std::fwrite(header, 4, kFileHeaderWords, f) != kFileHeaderWords ||
        std::fwrite(c.words.data(), 4, c.words.size(), f) != c.words.size() ||
        std::fwrite(c.jpeg.data(), 1, c.jpeg.size(), f) != c.jpeg.size() || std::fclose(f) != 0) {
        std::fprintf(stderr, "morvel_bench: cannot write %s\n", file_path(name).c_str());
        std::exit(1);
    }
}

// c.width and c.height are set by the caller and must agree with the file, so a picture of another
// size under this name is refused.
void load(const std::string &name, CodedPicture &c) {
    FILE *f = std::fopen(file_path(name).c_str(), "rb");
    uint32_t header[kFileHeaderWords] = {};
    bool ok = f != nullptr && std::fread(header, 4, kFileHeaderWords, f) == kFileHeaderWords &&
              header[0] == c.width && header[1] == c.height;
    if (ok) {
        c.fields = header[2];
        // The counts in the header size both buffers before their contents are read.
        c.words.resize(header[3]);
        c.jpeg_bpp = header[4] / 1e6;
        c.jpeg.resize(header[5]);
        ok = std::fread(c.words.data(), 4, c.words.size(), f) == c.words.size() &&
             std::fread(c.jpeg.data(), 1, c.jpeg.size(), f) == c.jpeg.size();
    }
    // Reached on success and failure alike, so the file is closed before a possible exit.
    if (f != nullptr) std::fclose(f);
    if (!ok) {
        std::fprintf(stderr, "morvel_bench: cannot read %s (written by the native suite's --save_pictures)\n",
                     file_path(name).c_str());
        std::exit(1);
    }
    // The same formula as encode_at uses, so a picture read back shows the rate it was coded at.
    c.bpp = 32.0 * static_cast<double>(c.words.size()) / (static_cast<double>(c.width) * c.height);
}

// Codes the picture here, or reads it; saves what was coded when asked to.
template <typename Code>
void obtain(const std::string &name, CodedPicture &c, Code code) {
    // A folder given without save means reading, even in a build that could code.
    if (!folder().path.empty() && !folder().save) {
        load(name, c);
        return;
    }
#if MORVEL_BENCH_CODING
    code(c);
    if (folder().save) save(name, c);
#else
    (void)code;
    std::fprintf(stderr, "morvel_bench: this build codes no pictures: give --pictures=FOLDER\n");
    std::exit(1);
#endif
}

}  // namespace

// Has to be called before the first picture is asked for: pictures already in the caches are not
// fetched again.
void use_picture_folder(const std::string &path, bool save) {
    folder() = {path, save};
}

const std::string &photo_source() {
#if MORVEL_BENCH_CODING
    // The same condition under which obtain codes, so the text names the photograph only when it
    // is really used.
    if (folder().path.empty() || folder().save) return coded_photo_source();
#endif
    static const std::string read = "the pictures of " + folder().path;
    return read;
}

// rate_point must be a valid index into kRatePoints. The returned reference holds for the whole
// run, as entries are never removed and a std::map does not move them.
const CodedPicture &photo_picture(uint32_t width, uint32_t height, int rate_point) {
    static std::map<std::tuple<uint32_t, uint32_t, int>, CodedPicture> cache;
    std::lock_guard<std::mutex> hold(cache_lock);
    auto [it, added] = cache.try_emplace({width, height, rate_point});
    CodedPicture &c = it->second;
    if (added) {
        // Set before obtain, because both coding and loading depend on the size.
        c.width = width;
        c.height = height;
        const std::string name =
            "photo-" + std::to_string(width) + "x" + std::to_string(height) + "-" + kRatePoints[rate_point].name;
        obtain(name, c, [rate_point](CodedPicture &p) { code_photo_picture(rate_point, p); });
    }
    return c;
}

// These names are part of the saved file names, so changing one makes folders saved earlier
// unreadable for that field.
const char *stress_name(StressKind kind) {
    switch (kind) {
        case StressKind::kEscapes:
            return "escapes";
        case StressKind::kLongRuns:
            return "long-runs";
        case StressKind::kAbsentBands:
            return "absent-bands";
        case StressKind::kMode0Only:
            return "mode0-only";
        case StressKind::kMode1Only:
            return "mode1-only";
    }
    return "?";
}

const CodedPicture &stress_field(StressKind kind) {
    static std::map<StressKind, CodedPicture> cache;
    std::lock_guard<std::mutex> hold(cache_lock);
    auto [it, added] = cache.try_emplace(kind);
    CodedPicture &c = it->second;
    if (added) {
        // The size code_stress_field fits its pictures to; the two must agree for the rate to be
        // right.
        c.width = 720;
        c.height = 288;
        obtain(std::string("stress-") + stress_name(kind), c, [kind](CodedPicture &p) { code_stress_field(kind, p); });
    }
    return c;
}

}  // namespace morvel::bench
