// Picture files back to back on one input, as ffmpeg's image2pipe writes
// them (and as one file holds one): PNG, JPEG, BMP and binary PPM pictures,
// each found whole by its own structure (PNG chunks to IEND, JPEG markers to
// EOI, the BMP and PPM headers' sizes), so that the next begins where it
// ends. Only the pictures' framing is read here; image.h decodes them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "cli/input_buffer.h"
#include "cli/picture_type.h"

namespace morvel::cli {

struct FramedPicture {
    std::vector<uint8_t> bytes;  // the picture file
    PictureSize size;            // as its header says
};

// A binary PPM's header ("P6", width, height, maximum value, comments
// between them): the numbers, each at most 2^24, and where the samples begin.
struct PpmHeader {
    uint64_t width = 0, height = 0, maxval = 0;
    std::size_t samples_at = 0;
};
enum class PpmHeaderRead { kWhole, kCutShort, kDamaged };
PpmHeaderRead read_ppm_header(std::span<const uint8_t> bytes, PpmHeader &header);

// Reads picture `number` (from 1) whole; false where the input ends before
// it. A ToolError names the input and the picture when what follows is not a
// picture of these formats or ends inside one.
bool read_picture_file(InputBuffer &in, std::size_t number, FramedPicture &out);

}  // namespace morvel::cli
