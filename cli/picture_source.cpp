/*
 * Chooses once, from the first bytes of the input, between a Y4M video and a series of picture
 * files, after which each next() reads one picture of that kind, numbered from 1.
 */
#include "cli/picture_source.h"

#include "cli/picture_stream.h"

namespace morvel::cli {

PictureSource::PictureSource(const std::string &input) : in_(input) {
    if (!is_y4m_signature(in_.peek(16))) return;
    video_ = std::make_shared<const Y4mFormat>(read_y4m_header(in_));
    if (const std::optional<uint64_t> size = in_.size()) {
        // "FRAME\n" and the samples.
        const uint64_t frame = 6 + video_->frame_bytes();
        // Rounds up, so a partly present last frame counts: 250 bytes left with frames of 100
        // bytes give 3.
        expected_ = static_cast<std::size_t>((*size - in_.offset() + frame - 1) / frame);
    }
}

bool PictureSource::next(SourcePicture &out) {
    out.number = read_ + 1;
    if (video_) {
        if (!read_y4m_frame(in_, *video_, out.number, out.bytes)) return false;
        out.size = size_of(*video_);
    } else {
        FramedPicture picture;
        picture.bytes = std::move(out.bytes);
        if (!read_picture_file(in_, out.number, picture)) return false;
        out.bytes = std::move(picture.bytes);
        out.size = picture.size;
    }
    ++read_;
    return true;
}

}  // namespace morvel::cli
