// Reading inputs whole and writing outputs as Unix tools do. An input is a
// file, a stream (a FIFO, a pipe, a device) read to its end, or "-" for
// standard input. An output that is a regular file, or a new path, appears
// only whole: the bytes go to a temporary file beside it, renamed over it
// when everything has been written; a symlink is written through, the same
// way, at its target's place. A FIFO, a character device or "-" (standard
// output) is written straight, as a stream: nothing that is not a regular
// file is ever replaced.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace morvel::cli {

// The name a message gives a path: "standard input" for "-".
std::string input_name(const std::filesystem::path &path);
std::string output_name(const std::filesystem::path &path);

// The whole file, refused with a ToolError when it cannot be read or holds
// more than max_bytes. A FIFO blocks until a writer opens it.
std::vector<uint8_t> read_file(const std::filesystem::path &path, std::size_t max_bytes);

// An input read piece by piece, for the commands that read a stream of any
// length: a file, a FIFO, a pipe, a device, or "-" for standard input.
class InputStream {
  public:
    explicit InputStream(const std::filesystem::path &path);
    ~InputStream();
    InputStream(const InputStream &) = delete;
    InputStream &operator=(const InputStream &) = delete;
    // What one read gives, up to size bytes; 0 at the end. A failure is a
    // ToolError.
    std::size_t read(uint8_t *data, std::size_t size);
    // The size of a regular file, or 0 when not known in advance.
    uint64_t size() const { return size_; }

  private:
    std::string name_;
    int fd_ = -1;
    uint64_t size_ = 0;
};

class OutputFile {
  public:
    explicit OutputFile(std::filesystem::path target);
    ~OutputFile();  // removes the temporary file unless committed
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;

    const std::filesystem::path &target() const { return target_; }
    // Written straight (a FIFO, a device, standard output), not replaced.
    bool is_stream() const { return temporary_.empty(); }
    void write(std::span<const uint8_t> bytes);
    void write(const std::string &text);
    // Closes the file and, for a regular file, renames the temporary file to
    // its place.
    void commit();

  private:
    std::filesystem::path target_;
    std::filesystem::path place_;      // where the rename lands: the target, or the end of its symlinks
    std::filesystem::path temporary_;  // empty for a stream
    int fd_ = -1;
    bool owns_fd_ = true;
    std::size_t slot_ = SIZE_MAX;  // in the table of temporary files an interrupt removes
    bool committed_ = false;
};

// Makes an interrupt (SIGINT, SIGTERM, SIGHUP) remove the temporary files of
// the outputs being written before the program ends.
void remove_temporary_files_on_interrupt();

// Ends the program as a closed pipe ends coreutils' tools: silently, by the
// signal SIGPIPE (status 141 in a shell), after removing the temporary files
// of the outputs being written. The reader asked for no more; nothing is
// reported. Every write that meets EPIPE comes here.
[[noreturn]] void end_at_closed_pipe();

// Refuses (status 2, before any work) to write the binary stream `what`
// ("the --y4m stream") to the output when it is standard output and that is
// a terminal.
void refuse_terminal_output(const std::filesystem::path &output, const std::string &what);

// Writes bytes to a file through an OutputFile.
void write_file(const std::filesystem::path &path, std::span<const uint8_t> bytes);

// Writes to standard output, refusing a write that does not complete (a closed
// pipe, a full disk).
void write_stdout(std::span<const uint8_t> bytes);

// Whether the output is standard output itself: "-", or a path such as
// /dev/stdout that leads to the same file. Status lines then go to standard
// error.
bool is_standard_output(const std::filesystem::path &output);

// Whether the output would be written as a stream: "-", a FIFO, a device,
// or a path that leads to standard output.
bool is_stream_output(const std::filesystem::path &output);

// Refuses (before any work) an output that is the same file as an input:
// "-" stands for standard input among the inputs and for standard output
// among the outputs. Character devices (/dev/null, a terminal) may be both.
void refuse_output_over_input(const std::vector<std::string> &inputs, const std::vector<std::string> &outputs);

// Refuses "-" among the inputs more than once: standard input can be read once.
void refuse_repeated_standard_input(const std::vector<std::string> &inputs);

// Prints text on standard output or standard error and flushes it. A failure
// on standard output is a ToolError ("cannot write standard output: No space
// left on device"), and the text that could not be written is dropped so that
// it is reported once; one on standard error cannot be reported, and leaves
// the stream's error flag for the exit status.
void print_text(std::FILE *stream, const std::string &text);

}  // namespace morvel::cli
