// Fuzz target of the YUV4MPEG2 reader of morvel encode: the stream header,
// up to four frames, their samples as the encoder's planes (every layout,
// range and field order), and the cuts and scalings that bring them to a
// size. Whatever the bytes, the reader refuses them with a ToolError or gives
// planes of the size its header says.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "cli/input_buffer.h"
#include "cli/tool_error.h"
#include "cli/y4m_input.h"
#include "cli/yuv_picture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace morvel::cli;
    try {
        InputBuffer in(std::vector<uint8_t>(data, data + size), "fuzz");
        const Y4mFormat format = read_y4m_header(in);
        std::vector<uint8_t> samples;
        YuvPicture picture;
        for (std::size_t number = 1; number <= 4 && read_y4m_frame(in, format, number, samples); ++number) {
            if (samples.size() != format.frame_bytes()) std::abort();
            y4m_frame_planes(format, samples, picture);
            const std::size_t chroma = static_cast<std::size_t>(picture.chroma_width()) * picture.height;
            if (picture.y.size() != static_cast<std::size_t>(format.width) * format.height ||
                picture.u.size() != chroma || picture.v.size() != chroma)
                std::abort();
            // A size a little smaller and one a little larger than the frame's.
            const int width = picture.width > 2 ? picture.width - 1 : picture.width;
            const int height = picture.height > 2 ? picture.height - 2 : picture.height;
            YuvPicture cut = crop_yuv_picture(picture, width, height);
            YuvPicture scaled = fit_yuv_picture(picture, picture.width + 3, picture.height + 2, number % 2 == 0);
            to_422(cut);
            to_422(scaled);
        }
    } catch (const ToolError &) {
        // Refused, with a message: what the reader must do with bad input.
    }
    return 0;
}
