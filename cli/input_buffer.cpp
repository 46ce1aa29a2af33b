#include "cli/input_buffer.h"

#include <algorithm>
#include <cstring>

namespace morvel::cli {
namespace {

constexpr std::size_t kReadChunk = std::size_t{1} << 16;

}  // namespace

InputBuffer::InputBuffer(const std::filesystem::path &path) : name_(input_name(path)) {
    file_.emplace(path);
    // A regular file's size; 0 is what a stream gives too, and then tells
    // nothing.
    if (file_->size() != 0) size_ = file_->size();
}

InputBuffer::InputBuffer(std::vector<uint8_t> bytes, std::string name)
    : name_(std::move(name)), ended_(true), size_(bytes.size()), buffer_(std::move(bytes)), end_(buffer_.size()) {}

void InputBuffer::fill(std::size_t n) {
    if (ended_ || end_ - start_ >= n) return;
    // Keep what is held at the front, then read behind it.
    if (start_ > 0) {
        std::memmove(buffer_.data(), buffer_.data() + start_, end_ - start_);
        end_ -= start_;
        start_ = 0;
    }
    if (buffer_.size() < n) buffer_.resize(std::max(n, kReadChunk));
    while (end_ < n) {
        const std::size_t got = file_->read(buffer_.data() + end_, buffer_.size() - end_);
        if (got == 0) {
            ended_ = true;
            return;
        }
        end_ += got;
    }
}

std::span<const uint8_t> InputBuffer::peek(std::size_t n) {
    fill(n);
    return {buffer_.data() + start_, std::min(n, end_ - start_)};
}

std::size_t InputBuffer::read(std::size_t n, std::vector<uint8_t> &out) {
    const std::size_t held = std::min(n, end_ - start_);
    out.insert(out.end(), buffer_.data() + start_, buffer_.data() + start_ + held);
    start_ += held;
    offset_ += held;
    if (held == n || ended_) return held;
    // The rest straight from the input into out, so that a video frame is not
    // copied through the buffer; out grows with what arrives, so that a size
    // promised but not delivered takes no memory.
    const std::size_t at = out.size();
    std::size_t done = 0;
    while (held + done < n) {
        const std::size_t room = std::min(n - held - done, std::max(kReadChunk, done));
        out.resize(at + done + room);
        std::size_t got = 0;
        try {
            got = file_->read(out.data() + at + done, room);
        } catch (...) {
            out.resize(at + done);
            throw;
        }
        if (got == 0) {
            ended_ = true;
            break;
        }
        done += got;
    }
    out.resize(at + done);
    offset_ += done;
    return held + done;
}

void InputBuffer::skip(std::size_t n) {
    while (n > 0) {
        const std::span<const uint8_t> part = peek(std::min(n, kReadChunk));
        if (part.empty()) return;
        start_ += part.size();
        offset_ += part.size();
        n -= part.size();
    }
}

}  // namespace morvel::cli
