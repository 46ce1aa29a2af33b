// The photographs our encoder is measured on, and what the measuring tools
// share: JPEG decoding, resizing to a picture size, PPM files and PSNR.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pictures/picture_file.h"

namespace morvel::tools {

// Where the Debian package lomiri-wallpapers-16.04 installs its photographs.
inline constexpr const char *kPhotoDirectory = "/usr/share/backgrounds";

// The package's photographs of real scenes (its two images of patterns and
// digital art are left out).
const std::vector<std::string> &photo_names();


using Image = encode::RgbPicture;

// The photographs the encoder's quality is measured on, from four Debian
// packages: the settings are chosen on the tuning set alone (the 13 above and
// half of the others); the report set is never tuned on, it only reports.
enum class PhotoSet { kTuning, kReport };
struct Photo {
    const char *package;  // the Debian package that installs it
    std::string path;
    std::string label;
    PhotoSet set;
};
const std::vector<Photo> &measured_photos();
const char *photo_set_name(PhotoSet set);

// A measured photograph fitted to width x height; on failure prints why,
// naming the tool and the package, and returns false.
bool load_measured_photo(const char *tool, const Photo &photo, int32_t width, int32_t height, Image &out);

// The photograph the test suite keeps a copy of, fitted to 360 x 288.
inline constexpr const char *kTestPhotoName = "seeding_by_Clements_Engelhardt.jpg";

// Decodes a JPEG file (TurboJPEG).
bool load_jpeg(const std::string &path, Image &out, std::string &error);

// The photograph `name` of the directory at its own size; `source` tells
// where it came from. Without the package, kTestPhotoName falls back to the
// test suite's copy (smaller, so fitting scales it up). On failure prints
// why, naming the tool and the package, and returns false.
bool load_photo_file(const char *tool, const std::string &directory, const std::string &name, Image &out,
                     std::string &source);

// The same photograph fitted to width x height (scaled to cover, centre cut).
bool load_photo(const char *tool, const std::string &directory, const std::string &name, int32_t width,
                int32_t height, Image &out);

// Chroma subsampling of a JPEG: halved both ways, or along the rows only.
enum class JpegChroma { k420, k422 };

// Compresses with libjpeg-turbo's baseline encoder at a quality 1-100
// (4:2:0 chroma unless asked otherwise); returns the JPEG bytes.
std::vector<uint8_t> jpeg_compress(const Image &in, int quality, JpegChroma chroma = JpegChroma::k420);
bool jpeg_decompress(const std::vector<uint8_t> &jpeg, Image &out);

}  // namespace morvel::tools
