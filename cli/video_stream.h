// Streams of decoded pictures on standard output for other tools: YUV4MPEG2
// with the sample aspect ratio that shows the picture at the display aspect
// it was recorded for, in BT.601 studio range (4:4:4 converted from the
// decoded RGB, or the decoder's own 4:2:2 samples at 8 or 10 bits), or raw
// BGR24.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/arguments.h"
#include "cli/image.h"
#include "reconstruct/samples.h"

namespace morvel::cli {

enum class StreamKind { y4m, raw };

enum class PixelFormat {
    yuv444p,    // from the RGB bitmap
    yuv422p,    // the decoder's samples at 8 bits
    yuv422p10,  // at 10 bits, little-endian 16-bit words
};

struct StreamFormat {
    StreamKind kind = StreamKind::y4m;
    PixelFormat pixel_format = PixelFormat::yuv444p;
    int width = 0;
    int height = 0;
    std::string rate;      // frames per second as "N:D"
    char interlace = 'p';  // y4m: p progressive, t top field first, b bottom field first
    Ratio sample_aspect;   // y4m: the width of a sample over its height
};

// The frame rate a stream of pictures of this height takes unless told
// otherwise: 30000/1001 for the 486 and 480-line pictures and their fields,
// 25 for every other.
Ratio default_frame_rate(int height);

// Whether the stream's frames are the decoder's samples rather than made
// from a bitmap.
bool takes_samples(const StreamFormat &format);

// The sample aspect ratio that shows width x height samples at the display
// aspect ratio: display x height / width, in lowest terms (16:15 for
// 720 x 576 at 4:3).
Ratio sample_aspect_ratio(int width, int height, const Ratio &display);

// The stream header (empty for raw streams).
std::string stream_header(const StreamFormat &format);
// One frame, with its y4m frame header, from a 24-bit bitmap, into out
// (whose memory is used again when it is of the frame's size).
void stream_frame(const StreamFormat &format, const Bitmap &bitmap, std::vector<uint8_t> &out);

// A frame of samples (takes_samples) in out, to be filled through `planes`,
// which point into it.
void sample_frame(const StreamFormat &format, SamplePlanes &planes, std::vector<uint8_t> &out);

// A mid-grey frame (RGB 128, 128, 128), for a picture that could not be
// decoded before any could.
std::vector<uint8_t> grey_frame(const StreamFormat &format);

}  // namespace morvel::cli
