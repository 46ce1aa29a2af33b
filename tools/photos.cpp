// Photographs, JPEG through TurboJPEG, resizing, PPM and PSNR for the tools.
#include "tools/photos.h"

#include <turbojpeg.h>

#include <cstdio>
#include <fstream>
#include <iterator>

namespace morvel::tools {

// The list is built on the first call, and the returned reference stays valid afterwards. Its
// order matters: the rate sequences pick photographs by index and cut from each to the next one,
// so reordering the names changes which pairs are measured.
const std::vector<std::string> &photo_names() {
    static const std::vector<std::string> names = {
        "Bridge_by_Sander_Klootwijk.jpg",
        "Dragonfly_by_Bolly.jpg",
        "Picture_0B_by_freespace.jpg",
        "Picture_1A_by_freespace.jpg",
        "Wine_by_Jakkub_Mede.jpg",
        "aitzgorri_by_Aitzol_Berasategi.jpg",
        "free_by_Peter_Nerlich.jpg",
        "friends_by_Aitzol_Berasategi.jpg",
        "greentock_by_Peter_Nerlich.jpg",
        "life_by_Aitzol_Berasategi.jpg",
        "picosdeeuropa_by_Aitzol_Berasategi.jpg",
        "seeding_by_Clements_Engelhardt.jpg",
        "sunset_by_Aitzol_Berasategi.jpg",
    };
    return names;
}

// Built once by the lambda, with full paths, so a photo directory given on a command line has no
// effect on these entries.
const std::vector<Photo> &measured_photos() {
    static const std::vector<Photo> photos = [] {
        std::vector<Photo> out;
        // The label is the part of the name before "_by_". A name without that mark would be kept
        // whole, because substr then runs to its end.
        for (const std::string &name : photo_names())
            out.push_back({"lomiri-wallpapers-16.04", std::string(kPhotoDirectory) + "/" + name,
                           name.substr(0, name.find("_by_")), PhotoSet::kTuning});
        // Of the other packages' photographs of scenes (their artwork left
        // out; ukui-wallpapers has none), in alphabetical order, every other
        // one tunes.
        const char *plasma[] = {"BytheWater", "ColdRipple", "ColorfulCups", "DarkestHour", "EveningGlow", "FallenLeaf",
                                "Grey",       "Kite",       "OneStandsOut", "Path",        "summer_1am"};
        const char *mate[] = {"Aqua",     "Blinds",    "Dune",  "FreshFlower", "Garden", "GreenMeadow",
                              "LadyBird", "RainDrops", "Storm", "TwoWings",    "Wood",   "YellowFlower"};
        // k is the position within one package's list: even positions tune, odd ones report, so
        // the 11 names here give 6 and 5. Inserting a name in the middle flips the set of every
        // later name in that list and so mixes tuned photographs into the report set.
        int k = 0;
        for (const char *name : plasma)
            out.push_back({"plasma-workspace-wallpapers",
                           std::string("/usr/share/wallpapers/") + name + "/contents/images/2560x1600.jpg", name,
                           k++ % 2 == 0 ? PhotoSet::kTuning : PhotoSet::kReport});
        // Starts the alternation afresh, so the first name of this list tunes. Carrying on from 11
        // would swap the two halves.
        k = 0;
        for (const char *name : mate)
            out.push_back({"mate-backgrounds", std::string("/usr/share/backgrounds/mate/nature/") + name + ".jpg", name,
                           k++ % 2 == 0 ? PhotoSet::kTuning : PhotoSet::kReport});
        out.push_back({"lomiri-wallpapers-20.04", std::string(kPhotoDirectory) + "/Kleiber_by_Lukas_Baubkus.jpg",
                       "Kleiber", PhotoSet::kReport});
        return out;
    }();
    return photos;
}

const char *photo_set_name(PhotoSet set) {
    return set == PhotoSet::kTuning ? "tuning set" : "report set";
}

// `out` is written only on success, after the photograph has been decoded at its full size.
bool load_measured_photo(const char *tool, const Photo &photo, int32_t width, int32_t height, Image &out) {
    Image full;
    std::string error;
    if (!load_jpeg(photo.path, full, error)) {
        std::fprintf(stderr, "%s: %s (install the Debian package %s)\n", tool, error.c_str(), photo.package);
        return false;
    }
    out = encode::fit_picture(full, width, height);
    return true;
}

bool load_jpeg(const std::string &path, Image &out, std::string &error) {
    std::ifstream f(path, std::ios::binary);
    if (!f) {
        error = "cannot open " + path;
        return false;
    }
    // The extra parentheses round the first iterator keep this from being parsed as a function
    // declaration.
    const std::vector<uint8_t> data((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    // On this failure `out` may already have been resized, since the decoder sets its dimensions
    // before it reads the pixels.
    if (!jpeg_decompress(data, out)) {
        error = "cannot decode " + path;
        return false;
    }
    return true;
}

bool load_photo_file(const char *tool, const std::string &directory, const std::string &name, Image &out,
                     std::string &source) {
    std::string error;
    const std::string path = directory + "/" + name;
    if (load_jpeg(path, out, error)) {
        source = path;
        return true;
    }
    // Any failure of the JPEG leads here, an undecodable file as well as a missing one. The copy's
    // own error is dropped, so the message below still describes the JPEG that was asked for.
    if (name == kTestPhotoName) {
        const std::string copy = std::string(MORVEL_SOURCE_DIR) + "/tests/data/seeding_360x288.ppm";
        std::string copy_error;
        if (encode::read_ppm(copy, out, copy_error)) {
            source = copy + " (lomiri-wallpapers-16.04 not installed)";
            return true;
        }
    }
    std::fprintf(stderr, "%s: %s (install the Debian package lomiri-wallpapers-16.04)\n", tool, error.c_str());
    return false;
}

bool load_photo(const char *tool, const std::string &directory, const std::string &name, int32_t width,
                int32_t height, Image &out) {
    Image photo;
    std::string source;
    // load_photo_file has already printed the reason, so the failure is only passed on.
    if (!load_photo_file(tool, directory, name, photo, source)) return false;
    out = encode::fit_picture(photo, width, height);
    return true;
}

// Works in two steps: the header gives the dimensions, which size the buffer that the second call
// fills with pixels.
bool jpeg_decompress(const std::vector<uint8_t> &jpeg, Image &out) {
    tjhandle h = tjInitDecompress();
    if (!h) return false;
    int w = 0, ht = 0, subsampling = 0, colourspace = 0;
    bool ok = tjDecompressHeader3(h, jpeg.data(), static_cast<unsigned long>(jpeg.size()), &w, &ht, &subsampling,
                                  &colourspace) == 0;
    if (ok) {
        out.width = w;
        out.height = ht;
        // The cast comes first so that the whole product is computed as size_t.
        out.rgb.assign(static_cast<size_t>(w) * ht * 3, 0);
        // The 0 after the width is the pitch: it tells TurboJPEG that rows are packed, w * 3 bytes
        // each, as the buffer above is sized.
        ok = tjDecompress2(h, jpeg.data(), static_cast<unsigned long>(jpeg.size()), out.rgb.data(), w, 0, ht, TJPF_RGB,
                           TJFLAG_ACCURATEDCT) == 0;
    }
    // Reached on failure as well, so the handle is released whichever step went wrong.
    tjDestroy(h);
    return ok;
}

// An empty result means that compression failed. The null buffer and zero size make TurboJPEG
// allocate the output itself.
std::vector<uint8_t> jpeg_compress(const Image &in, int quality, JpegChroma chroma) {
    tjhandle h = tjInitCompress();
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    std::vector<uint8_t> out;
    if (h && tjCompress2(h, in.rgb.data(), in.width, 0, in.height, TJPF_RGB, &buffer, &size,
                         chroma == JpegChroma::k420 ? TJSAMP_420 : TJSAMP_422, quality,
                         TJFLAG_ACCURATEDCT) == 0)
        out.assign(buffer, buffer + size);
    // TurboJPEG allocated this buffer, so its own function must free it, and only after the bytes
    // have been copied into `out`.
    tjFree(buffer);
    if (h) tjDestroy(h);
    return out;
}

}  // namespace morvel::tools
