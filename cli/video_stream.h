// Streams of decoded pictures on standard output for other tools: YUV4MPEG2
// (4:4:4, BT.601 studio range, converted from the decoded RGB, with the sample
// aspect ratio that shows the picture at the display aspect it was recorded
// for) or raw BGR24.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/arguments.h"
#include "cli/image.h"

namespace morvel::cli {

enum class StreamKind { y4m, raw };

struct StreamFormat {
    StreamKind kind = StreamKind::y4m;
    int width = 0;
    int height = 0;
    std::string rate;      // frames per second as "N:D"
    char interlace = 'p';  // y4m: p progressive, t top field first, b bottom field first
    Ratio sample_aspect;   // y4m: the width of a sample over its height
};

// The sample aspect ratio that shows width x height samples at the display
// aspect ratio: display x height / width, in lowest terms (16:15 for
// 720 x 576 at 4:3).
Ratio sample_aspect_ratio(int width, int height, const Ratio &display);

// The stream header (empty for raw streams).
std::string stream_header(const StreamFormat &format);
// One frame, with its y4m frame header.
std::vector<uint8_t> stream_frame(const StreamFormat &format, const Bitmap &bitmap);

}  // namespace morvel::cli
