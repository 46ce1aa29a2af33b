// An input read front to back in pieces, with a look ahead, for inputs that
// hold many pictures (a video, pictures back to back): only what the reader
// asks for is held, whatever the input's length. A file, a FIFO, a pipe or
// standard input ("-"), read through an InputStream, or bytes in memory
// (held whole).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "cli/files.h"

namespace morvel::cli {

class InputBuffer {
  public:
    // Opens the input; a ToolError when it cannot be opened or is a folder.
    // A FIFO blocks until a writer opens it.
    explicit InputBuffer(const std::filesystem::path &path);
    // Over bytes in memory.
    InputBuffer(std::vector<uint8_t> bytes, std::string name);
    InputBuffer(const InputBuffer &) = delete;
    InputBuffer &operator=(const InputBuffer &) = delete;

    // "standard input" for "-".
    const std::string &name() const { return name_; }
    // The input's size in bytes when it is a regular file.
    std::optional<uint64_t> size() const { return size_; }
    // Bytes taken so far.
    uint64_t offset() const { return offset_; }

    // The next n bytes without taking them: fewer only where the input ends.
    std::span<const uint8_t> peek(std::size_t n);
    // Takes the next n bytes, appending them to out; returns how many there
    // were (fewer than n only where the input ends).
    std::size_t read(std::size_t n, std::vector<uint8_t> &out);
    // Takes the next n bytes (fewer where the input ends).
    void skip(std::size_t n);
    // Whether the input has ended: reads ahead (and waits) to learn it.
    bool at_end() { return peek(1).empty(); }

  private:
    // Reads until `n` bytes are held or the input ends.
    void fill(std::size_t n);

    std::string name_;
    std::optional<InputStream> file_;  // none for bytes in memory
    bool ended_ = false;
    std::optional<uint64_t> size_;
    uint64_t offset_ = 0;
    std::vector<uint8_t> buffer_;
    std::size_t start_ = 0;  // first byte not taken
    std::size_t end_ = 0;    // end of the bytes held
};

}  // namespace morvel::cli
