// The pictures the benchmarks decode: a photograph coded by our encoder at a
// chosen rate and by libjpeg-turbo at the same rate, and fields whose content
// stresses the decoder in ways the format allows. The native suite codes them
// and can save them to a folder; the win32 suite, which has neither the
// photograph's JPEG decoder nor the same C library under the encoder, reads
// that folder, so that both decode the very same words.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace morvel::encode {
struct RgbPicture;
}

namespace morvel::bench {

// Where the rate of a measured picture lies.
struct RatePoint {
    const char *name;  // "low", "medium", "high"
    double bpp;        // target: compressed bits per picture pixel
};
inline constexpr RatePoint kRatePoints[3] = {{"low", 0.5}, {"medium", 1.0}, {"high", 2.0}};

struct CodedPicture {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t fields = 1;            // 2 for a full frame
    std::vector<uint32_t> words;    // our encoder's output
    double bpp = 0.0;               // of `words`
    std::vector<uint8_t> jpeg;      // baseline JPEG, 4:2:0, at the nearest quality
    double jpeg_bpp = 0.0;
    int jpeg_quality = 0;
};

// Where the pictures go or come from: with `save`, every picture coded is
// also written to the folder; otherwise every picture is read from it. Set
// before the first picture is asked for.
void use_picture_folder(const std::string &folder, bool save);

// The photograph fitted to width x height, coded at the rate point (ours by
// bisection of the quality, JPEG by the quality whose size is nearest).
// Cached: every benchmark of a size and rate decodes the same picture.
const CodedPicture &photo_picture(uint32_t width, uint32_t height, int rate_point);

// The name of the photograph the pictures come from, and where it was found.
const std::string &photo_source();

// Fields of 720 x 288 whose content is legal but unusual:
enum class StressKind {
    kEscapes,      // fine bins on the photograph: most values need escapes
    kLongRuns,     // isolated dots on a flat ground: long zero runs, run escapes
    kAbsentBands,  // flat colour: every band but the low ones absent
    kMode0Only,    // the photograph at the medium rate in coding mode 0 only
    kMode1Only,    // the same in coding mode 1 only
};
inline constexpr int kStressKinds = 5;
const char *stress_name(StressKind kind);
const CodedPicture &stress_field(StressKind kind);

// The coding side (picture_coding.cpp, native builds only); the picture's
// width and height are set.
const std::string &coded_photo_source();
void code_photo_picture(int rate_point, CodedPicture &c);
void code_stress_field(StressKind kind, CodedPicture &c);
// The photograph fitted to width x height, as the pictures are coded from it.
const encode::RgbPicture &fitted_photograph(uint32_t width, uint32_t height);

}  // namespace morvel::bench
