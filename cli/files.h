// Reading inputs whole, and writing outputs so that a failure never leaves a
// partial file: the bytes go to a temporary file beside the target, which is
// renamed over it only when everything has been written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace morvel::cli {

// The whole file, refused with a ToolError when it cannot be read or is larger
// than max_bytes.
std::vector<uint8_t> read_file(const std::filesystem::path &path, std::size_t max_bytes);

class OutputFile {
  public:
    explicit OutputFile(std::filesystem::path target);
    ~OutputFile();  // removes the temporary file unless committed
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;

    int descriptor() const { return fd_; }
    const std::filesystem::path &target() const { return target_; }
    void write(std::span<const uint8_t> bytes);
    void write(const std::string &text);
    // Flushes, closes and renames the temporary file to the target.
    void commit();
    // For writers that close the descriptor themselves (libsndfile).
    void release_descriptor() { fd_ = -1; }

  private:
    std::filesystem::path target_;
    std::filesystem::path temporary_;
    int fd_ = -1;
    std::size_t slot_ = SIZE_MAX;  // in the table of temporary files an interrupt removes
    bool committed_ = false;
};

// Makes an interrupt (SIGINT, SIGTERM, SIGHUP) remove the temporary files of
// the outputs being written before the program ends.
void remove_temporary_files_on_interrupt();

// Writes bytes to a file through an OutputFile.
void write_file(const std::filesystem::path &path, std::span<const uint8_t> bytes);

// Writes to standard output, refusing a write that does not complete (a closed
// pipe, a full disk).
void write_stdout(std::span<const uint8_t> bytes);

}  // namespace morvel::cli
