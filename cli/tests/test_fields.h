// Fields for the tool's tests: pictures with edges, gradients and texture made
// into field words by our encoder, and what the library decodes them to.
#pragma once

#include <cstdint>
#include <vector>

#include "cli/picture_type.h"
#include "encode/encoder.h"

namespace morvel::cli::test {

std::vector<uint8_t> test_picture(int width, int height, unsigned seed);
encode::EncodedPicture encode_test_picture(int width, int height, unsigned seed);

// What the library's exported call writes for these words as a picture type.
std::vector<uint8_t> library_bitmap(const std::vector<uint32_t> &words, uint32_t type, int depth);
// The same for a picture of any size the decoder takes.
std::vector<uint8_t> library_bitmap(const std::vector<uint32_t> &words, const PictureSize &size, int depth);

}  // namespace morvel::cli::test
