// Whole-file input and all-or-nothing output.
#include "cli/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>

#include "cli/tool_error.h"

namespace morvel::cli {

std::string system_message(const std::string &what, int error_number) {
    return what + ": " + std::strerror(error_number);
}

std::vector<uint8_t> read_file(const std::filesystem::path &path, std::size_t max_bytes) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw ToolError(system_message("cannot open " + path.string(), errno));
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int e = errno;
        ::close(fd);
        if (e == 0 || S_ISDIR(st.st_mode)) throw ToolError(path.string() + ": not a regular file");
        throw ToolError(system_message("cannot read " + path.string(), e));
    }
    if (static_cast<uint64_t>(st.st_size) > max_bytes) {
        ::close(fd);
        throw ToolError(path.string() + ": " + std::to_string(st.st_size) + " bytes, more than the " +
                        std::to_string(max_bytes) + " this command reads");
    }
    std::vector<uint8_t> bytes(static_cast<std::size_t>(st.st_size));
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int e = errno;
            ::close(fd);
            throw ToolError(system_message("cannot read " + path.string(), e));
        }
        if (n == 0) break;  // the file shrank while we read it
        done += static_cast<std::size_t>(n);
    }
    bytes.resize(done);
    ::close(fd);
    return bytes;
}

namespace {

// The permissions a newly created file gets from the umask; mkstemp itself
// creates its file readable by the owner only.
mode_t created_file_mode() {
    static mode_t mode = [] {
        const mode_t mask = ::umask(0);
        ::umask(mask);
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

std::size_t register_temporary(const char *path) {
    for (std::size_t i = 0; i < kTemporarySlots; ++i) {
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
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

void write_all(int fd, const uint8_t *data, std::size_t size, const std::string &name) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw ToolError(system_message("cannot write " + name, errno));
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

}  // namespace

OutputFile::OutputFile(std::filesystem::path target) : target_(std::move(target)) {
    std::filesystem::path dir = target_.parent_path();
    if (dir.empty()) dir = ".";
    std::string name = target_.filename().string();
    name.insert(0, 1, '.');
    name.append(".tmp-XXXXXX");
    std::string pattern = (dir / name).string();
    fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd_ < 0) throw ToolError(system_message("cannot create " + target_.string(), errno));
    temporary_ = pattern;
    slot_ = register_temporary(temporary_.c_str());
    ::fchmod(fd_, created_file_mode());
}

OutputFile::~OutputFile() {
    if (!committed_) {
        if (fd_ >= 0) ::close(fd_);
        ::unlink(temporary_.c_str());
    }
    unregister_temporary(slot_);
}

void OutputFile::write(std::span<const uint8_t> bytes) {
    write_all(fd_, bytes.data(), bytes.size(), target_.string());
}

void OutputFile::write(const std::string &text) {
    write(std::span(reinterpret_cast<const uint8_t *>(text.data()), text.size()));
}

void OutputFile::commit() {
    if (fd_ >= 0) {
        const int result = ::close(fd_);
        fd_ = -1;
        if (result != 0) throw ToolError(system_message("cannot write " + target_.string(), errno));
    }
    if (::rename(temporary_.c_str(), target_.c_str()) != 0)
        throw ToolError(system_message("cannot create " + target_.string(), errno));
    committed_ = true;
    unregister_temporary(slot_);
    slot_ = kTemporarySlots;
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
    static std::mutex mutex;
    const std::lock_guard lock(mutex);
    write_all(STDOUT_FILENO, bytes.data(), bytes.size(), "standard output");
}

}  // namespace morvel::cli
