// Whole inputs, from files and streams; outputs replaced whole or written as streams.
#include "cli/files.h"

#include <fcntl.h>
#include <stdio_ext.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "cli/tool_error.h"

namespace morvel::cli {

// Reads whole inputs under a byte limit, or piecewise through InputStream, and writes outputs
// through OutputFile. An output that replaces a regular file goes to a temporary file in the same
// folder and takes the final name only in commit, so a failed run leaves the old file in place.
// Pipes, devices and descriptor paths are written straight. Temporary names are also kept in a
// global table, from which the signal handler and the closed-pipe exit unlink them. Writers to
// standard output share one mutex, and failures surface as ToolError with the system's reason.
std::string system_message(const std::string &what, int error_number) {
    return what + ": " + std::strerror(error_number);
}

namespace {

// The permissions a newly created file gets from the umask; mkstemp itself
// creates its file readable by the owner only.
mode_t created_file_mode() {
    // umask() tells the old mask only by setting a new one, so the mask is zero for a moment and
    // then put back. The static initialiser confines this to the first call; later files reuse the
    // result.
    static mode_t mode = [] {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        // A umask of 022 gives 0644, one of 077 gives 0600.
        return static_cast<mode_t>(0666 & ~mask);
    }();
    return mode;
}

// The temporary files being written, for the interrupt handler: a fixed
// table, since the handler may only read memory and call unlink. An output
// that finds no free slot is still written, it just is not cleaned up on an
// interrupt.
constexpr std::size_t kTemporarySlots = 1024;
std::atomic<const char *> temporary_files[kTemporarySlots];

// Claims the first empty slot by compare-and-swap, so two threads cannot take the same one. The
// table keeps the pointer, not the text: the string must stay alive and unchanged until the slot
// is released. A full table returns kTemporarySlots, which unregister_temporary ignores.
std::size_t register_temporary(const char *path) {
    for (std::size_t i = 0; i < kTemporarySlots; ++i) {
        // A failed exchange writes the slot's current value into expected, so it must be null
        // again for each slot.
        const char *expected = nullptr;
        if (temporary_files[i].compare_exchange_strong(expected, path)) return i;
    }
    return kTemporarySlots;
}

void unregister_temporary(std::size_t slot) {
    if (slot < kTemporarySlots) temporary_files[slot].store(nullptr);
}

extern "C" void remove_temporaries_and_stop(int signal_number) {
    for (auto &slot : temporary_files)
        if (const char *path = slot.load()) ::unlink(path);
    // With the default action restored, raising the signal again ends the process by that signal,
    // and the parent sees the true cause instead of an ordinary exit status.
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

// Standard output is written by the stream frames and by outputs named "-"
// alike: one writer at a time.
std::mutex stdout_mutex;

// write() may take only part of the data, so the loop goes on from where it stopped and repeats a
// call that a signal interrupted. A reader that has gone away (EPIPE) ends the whole program
// instead of throwing.
void write_all(int fd, const uint8_t *data, std::size_t size, const std::string &name) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EPIPE) end_at_closed_pipe();
        if (n < 0) throw ToolError(system_message("cannot write " + name, errno));
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}


class Descriptor {
  public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        // The standard descriptors stay open, as other code may still use them.
        if (fd_ > STDERR_FILENO) ::close(fd_);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

constexpr std::size_t kReadChunk = std::size_t{1} << 16;

// At most max_bytes + 1 bytes, so that the caller can tell a stream that holds
// too much.
std::vector<uint8_t> read_to_end(int fd, std::size_t expected, std::size_t max_bytes, const std::string &name) {
    std::vector<uint8_t> bytes;
    bytes.reserve(std::min(expected, max_bytes) + 1);
    std::size_t done = 0;
    for (;;) {
        if (done > max_bytes) break;
        // Asks for one byte past the limit at most. With max_bytes 100, a stream of 500 bytes is
        // read up to 101 and the loop stops; the caller sees 101 > 100 and refuses it.
        const std::size_t want = std::min(kReadChunk, max_bytes + 1 - done);
        if (bytes.size() < done + want) bytes.resize(done + want);
        const ssize_t n = ::read(fd, bytes.data() + done, want);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw ToolError(system_message("cannot read " + name, errno));
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    bytes.resize(done);
    return bytes;
}

bool same_file(const struct stat &a, const struct stat &b) {
    // An inode number is unique only within its device, so both must match. Hard links to one file
    // compare equal.
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether the folder is one of the process's descriptor folders
// (/proc/PID/fd, where /dev/fd and /dev/stdout lead).
bool is_descriptor_folder(const std::filesystem::path &folder) {
    std::error_code error;
    // A bare file name has an empty parent path, which stands for the current folder. Resolving
    // links turns /dev/fd into /proc/PID/fd; a folder that cannot be resolved counts as an
    // ordinary one.
    const std::filesystem::path real = std::filesystem::canonical(folder.empty() ? "." : folder, error);
    if (error) return false;
    const std::string text = real.string();
    return text.starts_with("/proc/") && real.filename() == "fd";
}

constexpr int kMaxSymlinks = 40;

// The path a rename must replace to write through the symlinks at path; the
// path itself when it is no symlink. Sets *descriptor when a link on the way
// names an open descriptor (/dev/stdout, /dev/fd/3), whose file the process
// already holds open.
std::filesystem::path end_of_symlinks(const std::filesystem::path &path, const std::string &name,
                                      bool *descriptor) {
    std::filesystem::path at = path;
    // Follows up to 40 links; a 41st ends in ELOOP, so a cycle of links cannot loop forever.
    // *descriptor is set but never cleared, so the caller must start it at false.
    for (int hop = 0; hop <= kMaxSymlinks; ++hop) {
        if (is_descriptor_folder(at.parent_path())) *descriptor = true;
        struct stat st {};
        // A path that does not exist is returned too: for a dangling link this is the file to be
        // created.
        if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return at;
        std::string link(static_cast<std::size_t>(PATH_MAX), '\0');
        const ssize_t n = ::readlink(at.c_str(), link.data(), link.size());
        if (n < 0) throw ToolError(system_message("cannot create " + name, errno));
        link.resize(static_cast<std::size_t>(n));
        const std::filesystem::path next(link);
        // A relative link counts from the folder that holds the link: /a/out pointing to data/x
        // leads to /a/data/x.
        at = next.is_absolute() ? next : at.parent_path() / next;
    }
    throw ToolError(system_message("cannot create " + name, ELOOP));
}

bool descriptor_is(int fd, const struct stat &st) {
    struct stat own {};
    return ::fstat(fd, &own) == 0 && same_file(own, st);
}

}  // namespace

std::string input_name(const std::filesystem::path &path) {
    return path == "-" ? "standard input" : path.string();
}

std::string output_name(const std::filesystem::path &path) {
    return path == "-" ? "standard output" : path.string();
}

std::vector<uint8_t> read_file(const std::filesystem::path &path, std::size_t max_bytes) {
    const std::string name = input_name(path);
    const bool standard = path == "-";
    const Descriptor fd(standard ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) throw ToolError(system_message("cannot open " + name, errno));
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) throw ToolError(system_message("cannot read " + name, errno));
    // Opening a folder for reading succeeds, so it has to be refused here, before the first read
    // fails.
    if (S_ISDIR(st.st_mode)) throw ToolError(name + ": is a directory");
    std::size_t expected = 0;
    // Standard input may be a regular file already read in part, so its size does not tell what is
    // left; only the limit in read_to_end applies to it.
    if (S_ISREG(st.st_mode) && !standard) {
        if (static_cast<uint64_t>(st.st_size) > max_bytes)
            throw ToolError(name + ": " + std::to_string(st.st_size) + " bytes, more than the " +
                            std::to_string(max_bytes) + " this command reads");
        expected = static_cast<std::size_t>(st.st_size);
    }
    // A file that grows while we read it, and every stream, stop at the limit.
    std::vector<uint8_t> bytes = read_to_end(fd.get(), expected, max_bytes, name);
    if (bytes.size() > max_bytes)
        throw ToolError(name + ": more than the " + std::to_string(max_bytes) + " bytes this command reads");
    return bytes;
}

InputStream::InputStream(const std::filesystem::path &path) : name_(input_name(path)) {
    const bool standard = path == "-";
    fd_ = standard ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) throw ToolError(system_message("cannot open " + name_, errno));
    struct stat st {};
    if (::fstat(fd_, &st) != 0) throw ToolError(system_message("cannot read " + name_, errno));
    if (S_ISDIR(st.st_mode)) {
        if (!standard) ::close(fd_);
        throw ToolError(name_ + ": is a directory");
    }
    // Pipes and devices have no size known beforehand; for them size_ keeps its initial value.
    if (S_ISREG(st.st_mode)) size_ = static_cast<uint64_t>(st.st_size);
}

InputStream::~InputStream() {
    if (fd_ > STDERR_FILENO) ::close(fd_);
}

// May give fewer bytes than asked for, and 0 only at the end of the input when size is not zero.
// This is the contract WordWindow expects of its reader.
std::size_t InputStream::read(uint8_t *data, std::size_t size) {
    for (;;) {
        const ssize_t n = ::read(fd_, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw ToolError(system_message("cannot read " + name_, errno));
        return static_cast<std::size_t>(n);
    }
}

OutputFile::OutputFile(std::filesystem::path target) : target_(std::move(target)) {
    const std::string name = output_name(target_);
    if (target_ == "-") {
        fd_ = STDOUT_FILENO;
        owns_fd_ = false;
        return;
    }
    bool descriptor = false;
    struct stat st {};
    // stat follows links, so the checks below concern the file finally reached, while
    // end_of_symlinks finds the path to replace.
    if (::stat(target_.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) throw ToolError(name + ": is a directory");
        if (!S_ISREG(st.st_mode) && !S_ISFIFO(st.st_mode) && !S_ISCHR(st.st_mode))
            throw ToolError(name + ": not a regular file, FIFO or character device");
        place_ = end_of_symlinks(target_, name, &descriptor);
        if (!S_ISREG(st.st_mode) || descriptor) {
            // Written straight: standard output (or error) itself when the
            // path leads there, so that its offset and mode are kept.
            for (const int standard : {STDOUT_FILENO, STDERR_FILENO}) {
                // Opening /dev/stdout anew after a shell's >> would truncate the file and lose the
                // append mode; the descriptor already open avoids both.
                if (descriptor_is(standard, st)) {
                    fd_ = standard;
                    owns_fd_ = false;
                    return;
                }
            }
            // Only a regular file is truncated. O_NOCTTY keeps a terminal opened here from
            // becoming the controlling one.
            const int flags = O_WRONLY | O_CLOEXEC | O_NOCTTY | (S_ISREG(st.st_mode) ? O_TRUNC : 0);
            fd_ = ::open(target_.c_str(), flags);
            if (fd_ < 0) throw ToolError(system_message("cannot open " + name, errno));
            return;
        }
    } else if (errno == ENOENT) {
        place_ = end_of_symlinks(target_, name, &descriptor);
    } else {
        throw ToolError(system_message("cannot create " + name, errno));
    }
    // A short name beside the file replaced: the rename stays in one folder
    // (and so is atomic), and any name that fits the folder fits it.
    std::filesystem::path dir = place_.parent_path();
    if (dir.empty()) dir = ".";
    std::string pattern = (dir / ".~XXXXXX").string();
    // mkostemp replaces the X's in pattern with the name it chose, so temporary_ is set from it
    // afterwards.
    fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd_ < 0) throw ToolError(system_message("cannot create " + name, errno));
    temporary_ = pattern;
    slot_ = register_temporary(temporary_.c_str());
    ::fchmod(fd_, created_file_mode());
}

OutputFile::~OutputFile() {
    // Without a commit the temporary file is removed and the target stays as it was. Bytes already
    // written straight to a pipe or device cannot be taken back.
    if (!committed_) {
        if (fd_ >= 0 && owns_fd_) ::close(fd_);
        if (!temporary_.empty()) ::unlink(temporary_.c_str());
    }
    unregister_temporary(slot_);
}

void OutputFile::write(std::span<const uint8_t> bytes) {
    if (fd_ == STDOUT_FILENO) {
        const std::lock_guard lock(stdout_mutex);
        write_all(fd_, bytes.data(), bytes.size(), output_name(target_));
        return;
    }
    write_all(fd_, bytes.data(), bytes.size(), output_name(target_));
}

void OutputFile::write(const std::string &text) {
    write(std::span(reinterpret_cast<const uint8_t *>(text.data()), text.size()));
}

// Must be called after the last write; without it a replaced file never appears under its name.
// The file is closed before the rename because an error may show only at close, and the old file
// must then survive.
void OutputFile::commit() {
    if (fd_ >= 0 && owns_fd_) {
        const int result = ::close(fd_);
        // Set before the error is thrown, so that the destructor does not close the same number
        // again, which another thread may have been given meanwhile.
        fd_ = -1;
        if (result != 0) throw ToolError(system_message("cannot write " + output_name(target_), errno));
    }
    if (!temporary_.empty() && ::rename(temporary_.c_str(), place_.c_str()) != 0)
        throw ToolError(system_message("cannot create " + target_.string(), errno));
    committed_ = true;
    unregister_temporary(slot_);
    // The slot may soon belong to another output; the destructor must not clear it a second time.
    slot_ = kTemporarySlots;
}

void end_at_closed_pipe() {
    // Ends the program the way an unhandled SIGPIPE would, after removing the temporary files. No
    // destructors run.
    remove_temporaries_and_stop(SIGPIPE);
    std::_Exit(128 + SIGPIPE);  // only if the signal could not end the program
}

void refuse_terminal_output(const std::filesystem::path &output, const std::string &what) {
    if (!is_standard_output(output) || ::isatty(STDOUT_FILENO) != 1) return;
    throw ToolError("standard output is a terminal, and " + what +
                        " is binary: send it into a program (| ffmpeg -i - ...) or a file (> out)",
                    kExitUsage);
}

void remove_temporary_files_on_interrupt() {
    for (const int s : {SIGINT, SIGTERM, SIGHUP}) std::signal(s, remove_temporaries_and_stop);
}

void write_file(const std::filesystem::path &path, std::span<const uint8_t> bytes) {
    OutputFile out(path);
    out.write(bytes);
    out.commit();
}

void write_stdout(std::span<const uint8_t> bytes) {
    const std::lock_guard lock(stdout_mutex);
    write_all(STDOUT_FILENO, bytes.data(), bytes.size(), "standard output");
}

bool is_standard_output(const std::filesystem::path &output) {
    if (output == "-") return true;
    struct stat st {};
    if (::stat(output.c_str(), &st) != 0 || !descriptor_is(STDOUT_FILENO, st)) return false;
    // OutputFile writes a pipe or device open as standard output straight into it. A regular file
    // named by its ordinary path is replaced by rename instead, even when standard output is
    // redirected to it, so it counts only when reached through a descriptor link.
    if (!S_ISREG(st.st_mode)) return true;
    bool descriptor = false;
    end_of_symlinks(output, output.string(), &descriptor);
    return descriptor;
}

bool is_stream_output(const std::filesystem::path &output) {
    struct stat st {};
    // A path that does not exist yet is no stream: it becomes a regular file.
    if (output == "-" || (::stat(output.c_str(), &st) == 0 && !S_ISREG(st.st_mode))) return true;
    return is_standard_output(output);
}

namespace {

// The file a name stands for, when it exists.
bool identify(const std::string &name, int standard_fd, struct stat &st) {
    if (name == "-") return ::fstat(standard_fd, &st) == 0;
    return ::stat(name.c_str(), &st) == 0;
}

}  // namespace

void refuse_output_over_input(const std::vector<std::string> &inputs, const std::vector<std::string> &outputs) {
    for (const std::string &output : outputs) {
        struct stat out {};
        // An output that does not exist cannot be an input, and a character device such as a
        // terminal or /dev/null may serve as both.
        if (output.empty() || !identify(output, STDOUT_FILENO, out) || S_ISCHR(out.st_mode)) continue;
        for (const std::string &input : inputs) {
            struct stat in {};
            if (identify(input, STDIN_FILENO, in) && same_file(in, out))
                throw ToolError(output_name(output) + " is the same file as the input " + input_name(input) +
                                    ": it would be overwritten",
                                kExitUsage);
        }
    }
}

void refuse_repeated_standard_input(const std::vector<std::string> &inputs) {
    if (std::count(inputs.begin(), inputs.end(), "-") > 1)
        throw ToolError("\"-\" (standard input) is named more than once: it can be read once", kExitUsage);
}

void print_text(std::FILE *stream, const std::string &text) {
    // The flush makes a write error show here, where it can still be reported, and not at exit.
    if (std::fputs(text.c_str(), stream) >= 0 && std::fflush(stream) == 0) return;
    // Saved at once, since later calls may change errno.
    const int error = errno;
    if (error == EPIPE) end_at_closed_pipe();
    if (stream != stdout) return;
    // Discards the text that could not be written, so that it is not tried again at exit; the
    // error flag is cleared with it. Failures on other streams are passed over above.
    __fpurge(stdout);
    std::clearerr(stdout);
    throw ToolError(system_message("cannot write standard output", error));
}

}  // namespace morvel::cli
