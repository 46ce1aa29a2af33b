// Reads tests/data/seeding_360x288.ppm beside the sources.
#include "tests/support/photo.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace morvel::test {

encode::RgbPicture test_photo() {
    // Built from this source's compile-time path: two parent_path() calls climb to the tests
    // directory.
    const std::string path =
        (std::filesystem::path(__FILE__).parent_path().parent_path() / "data" / "seeding_360x288.ppm").string();
    encode::RgbPicture p;
    std::string error;
    // A failed read marks the test failed but still returns p.
    EXPECT_TRUE(encode::read_ppm(path, p, error)) << error;
    return p;
}

}  // namespace morvel::test
