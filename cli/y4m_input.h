// YUV4MPEG2 streams into the encoder: the stream header, the frames one at a
// time, and each frame's samples as the encoder's Y, U and V planes. Every
// layout ffmpeg's y4m muxer writes is read: 4:2:0 in its sitings (C420jpeg,
// C420, C420mpeg2, C420paldv), 4:2:2, 4:4:4 (with or without alpha, which is
// left out), mono, at 8 bits and as the 9 to 16-bit forms (C422p10, ...),
// limited or full range (XCOLORRANGE), progressive or interlaced.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "cli/arguments.h"
#include "cli/input_buffer.h"
#include "cli/yuv_picture.h"

namespace morvel::cli {

enum class ChromaLayout { k420, k422, k444, kMono };

// Where a 4:2:0 chroma sample lies between its rows of luma: midway
// (C420jpeg, C420, C420mpeg2, whose difference is horizontal only), or on the
// upper one (C420paldv).
enum class ChromaSiting { kBetweenRows, kOnUpperRow };

struct Y4mFormat {
    int width = 0;
    int height = 0;
    ChromaLayout chroma = ChromaLayout::k420;
    ChromaSiting siting = ChromaSiting::kBetweenRows;
    int bits = 8;
    bool alpha = false;              // a fourth plane, which is read past
    bool full_range = false;         // XCOLORRANGE=FULL
    char interlace = 'p';            // p progressive, t top field first, b bottom field first
    std::string layout = "420jpeg";  // the C tag, for messages
    Ratio rate;                      // F, frames per second; 0:1 when the header gives none or 0:0

    int chroma_width() const;
    int chroma_height() const;
    std::size_t frame_bytes() const;
};

// Whether the bytes begin a YUV4MPEG2 stream.
bool is_y4m_signature(std::span<const uint8_t> bytes);

// Reads the stream header. A ToolError names the input and what is wrong: no
// size or an unreadable one, a layout that is not read here (C411), mixed
// field orders, a header cut short.
Y4mFormat read_y4m_header(InputBuffer &in);

// Reads the frame header and the samples of picture `number` (from 1) into
// `samples`; false where the input ends before it. A ToolError names the
// input and the picture when its frame header does not read or the input
// ends inside it.
bool read_y4m_frame(InputBuffer &in, const Y4mFormat &format, std::size_t number, std::vector<uint8_t> &samples);

// The frame's samples as the encoder's planes, on its scale: full range
// brought to the studio range, mono with neutral chroma, 4:2:0 brought to
// 4:2:2 (interpolated between the chroma rows where they lie; an interlaced
// frame's chroma rows alternate between its fields, field by field), and
// with `bottom_field_first` (for frames that become a full frame's two
// fields) a top field first frame moved down a row to bottom field first, as
// ffmpeg's fieldorder filter moves it. 4:4:4 keeps its chroma (to_422
// averages the pairs); 4:2:2 and the others come as 4:2:2. The planes go into
// `out`, whose memory they take again.
void y4m_frame_planes(const Y4mFormat &format, std::span<const uint8_t> samples, YuvPicture &out,
                      bool bottom_field_first = true);

}  // namespace morvel::cli
