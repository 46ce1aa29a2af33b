/*
 * Reads an input front to back through a sliding window: the bytes from start_ to end_ in buffer_
 * are held but not yet taken. peek fills the window without moving on, while read and skip take
 * bytes and advance offset_. A large read empties the window first and then goes straight to the
 * descriptor, so the order of the bytes is kept. Bytes in memory use the same window, already full
 * and marked as ended, so that no descriptor is read for them.
 */
#include "cli/input_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "cli/files.h"
#include "cli/tool_error.h"

namespace morvel::cli {
namespace {

// The smallest buffer fill makes, the first piece of a direct read and the largest step of skip.
constexpr std::size_t kReadChunk = std::size_t{1} << 16;

}  // namespace

InputStream::InputStream(const std::filesystem::path &path) : name_(input_name(path)) {
    const bool standard = path == "-";
    fd_ = standard ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) throw ToolError(system_message("cannot open " + name_, errno));
    owns_fd_ = !standard;
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
        const int error = errno;
        // A constructor that throws gets no destructor call, so the descriptor is closed here;
        // errno is saved first because close may change it.
        if (owns_fd_) ::close(fd_);
        throw ToolError(system_message("cannot read " + name_, error));
    }
    if (S_ISDIR(st.st_mode)) {
        if (owns_fd_) ::close(fd_);
        throw ToolError(name_ + ": is a directory");
    }
    // Only a regular file has a length known in advance; a pipe or device leaves size_ alone.
    if (S_ISREG(st.st_mode)) size_ = static_cast<uint64_t>(st.st_size);
}

// The members must be declared with size_ before buffer_ and buffer_ before end_: the size is
// taken before bytes is moved away, and end_ from the buffer that received it.
InputStream::InputStream(std::vector<uint8_t> bytes, std::string name)
    : name_(std::move(name)), ended_(true), size_(bytes.size()), buffer_(std::move(bytes)), end_(buffer_.size()) {}

InputStream::~InputStream() {
    if (owns_fd_) ::close(fd_);
}

// Moving or growing the buffer invalidates spans that peek returned earlier. With start_ 60000,
// end_ 65536 and n 10000, 5536 bytes move to the front and reading goes on behind them.
void InputStream::fill(std::size_t n) {
    if (ended_ || end_ - start_ >= n) return;
    // Keep what is held at the front, then read behind it.
    if (start_ > 0) {
        std::memmove(buffer_.data(), buffer_.data() + start_, end_ - start_);
        end_ -= start_;
        start_ = 0;
    }
    if (buffer_.size() < n) buffer_.resize(std::max(n, kReadChunk));
    while (end_ < n) {
        const ssize_t got = ::read(fd_, buffer_.data() + end_, buffer_.size() - end_);
        // A signal interrupted the call before any byte came; try again.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) throw ToolError(system_message("cannot read " + name_, errno));
        if (got == 0) {
            ended_ = true;
            return;
        }
        end_ += static_cast<std::size_t>(got);
    }
}

std::span<const uint8_t> InputStream::peek(std::size_t n) {
    fill(n);
    return {buffer_.data() + start_, std::min(n, end_ - start_)};
}

std::size_t InputStream::read(std::size_t n, std::vector<uint8_t> &out) {
    const std::size_t held = std::min(n, end_ - start_);
    out.insert(out.end(), buffer_.data() + start_, buffer_.data() + start_ + held);
    start_ += held;
    offset_ += held;
    // Past this point the window is empty, so reading the descriptor directly skips nothing.
    if (held == n || ended_) return held;
    // The rest straight from the input into out, so that a video frame is not
    // copied through the buffer; out grows with what arrives, so that a size
    // promised but not delivered takes no memory.
    const std::size_t at = out.size();
    std::size_t done = 0;
    while (held + done < n) {
        // Pieces double once 64 KiB have come: 1 MiB, if each read is full, takes 64, 64, 128, 256
        // and 512 KiB.
        const std::size_t room = std::min(n - held - done, std::max(kReadChunk, done));
        out.resize(at + done + room);
        const ssize_t got = ::read(fd_, out.data() + at + done, room);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            const int error = errno;
            // Cuts off the unfilled room, leaving in out only bytes that arrived.
            out.resize(at + done);
            throw ToolError(system_message("cannot read " + name_, error));
        }
        if (got == 0) {
            ended_ = true;
            break;
        }
        done += static_cast<std::size_t>(got);
    }
    out.resize(at + done);
    offset_ += done;
    return held + done;
}

// Reads and discards instead of seeking, which a pipe cannot do; small steps keep the buffer from
// growing to n.
void InputStream::skip(std::size_t n) {
    while (n > 0) {
        const std::span<const uint8_t> part = peek(std::min(n, kReadChunk));
        if (part.empty()) return;
        start_ += part.size();
        offset_ += part.size();
        n -= part.size();
    }
}

}  // namespace morvel::cli
