// The pictures of one input of morvel encode, in order: a YUV4MPEG2 video's
// frames, or picture files back to back (most files hold one). Only the
// picture being read is held, whatever the input's length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/input_buffer.h"
#include "cli/picture_type.h"
#include "cli/y4m_input.h"

namespace morvel::cli {

struct SourcePicture {
    std::size_t number = 0;      // from 1
    std::vector<uint8_t> bytes;  // a picture file, or a video frame's samples
    PictureSize size;
};

class PictureSource {
  public:
    // Opens the input ("-": standard input) and reads a video's stream
    // header; a ToolError when either fails.
    explicit PictureSource(const std::string &input);

    const std::string &name() const { return in_.name(); }
    // The video's format; null for picture files.
    std::shared_ptr<const Y4mFormat> video() const { return video_; }
    // Reads the next picture; false at the end of the input. A ToolError
    // names the input and the picture when what follows is not a whole one.
    bool next(SourcePicture &out);
    // Whether no picture follows (reads ahead, and waits, to learn it).
    bool at_end() { return in_.at_end(); }
    // How many pictures a video in a regular file holds, when its frame
    // headers are bare (as ffmpeg writes them).
    std::optional<std::size_t> expected_pictures() const { return expected_; }

  private:
    InputBuffer in_;
    std::shared_ptr<const Y4mFormat> video_;
    std::optional<std::size_t> expected_;
    std::size_t read_ = 0;
};

}  // namespace morvel::cli
