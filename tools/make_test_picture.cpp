// Writes the test suite's photograph, tests/data/seeding_360x288.ppm: the
// package's photograph "seeding" (CC0) fitted to 360 x 288 by area averaging.
//
// usage: make_test_picture [output.ppm] [photo directory]
#include <cstdio>
#include <string>

#include "tools/photos.h"

int main(int argc, char **argv) {
    namespace tools = morvel::tools;
    const std::string output = argc > 1 ? argv[1] : "tests/data/seeding_360x288.ppm";
    const std::string directory = argc > 2 ? argv[2] : tools::kPhotoDirectory;
    tools::Image photo;
    std::string error;
    if (!tools::load_jpeg(directory + "/" + tools::kTestPhotoName, photo, error)) {
        std::fprintf(stderr, "make_test_picture: %s\n", error.c_str());
        return 1;
    }
    if (!morvel::encode::write_ppm(output, morvel::encode::fit_picture(photo, 360, 288))) {
        std::fprintf(stderr, "make_test_picture: cannot write %s\n", output.c_str());
        return 1;
    }
    return 0;
}
