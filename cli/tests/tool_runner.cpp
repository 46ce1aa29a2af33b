/*
 * Starts a program as a child process in the test's scratch folder, feeds its standard input, and
 * returns its exit status with what it printed. Both run methods end in spawn(), which points the
 * child's streams at files or a pipe, rebuilds the environment, waits for the child and reads the
 * capture files back. SetUp() must have run first, because it makes the folder the other methods
 * work in.
 */
#include "tool_runner.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

extern char **environ;

namespace morvel::cli::test {

// A file that cannot be opened gives an empty vector, just as an empty file does.
std::vector<uint8_t> read_bytes(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_bytes(const std::filesystem::path &path, const std::vector<uint8_t> &bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void ToolTest::SetUp() {
    // A program that stops reading its standard input must not end the test.
    std::signal(SIGPIPE, SIG_IGN);
    // mkdtemp replaces the X's in place, so the string must be writable and holds the folder's
    // real name afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "morvel-cli-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
}

void ToolTest::TearDown() {
    std::filesystem::remove_all(dir_);
}

namespace {

ToolRun spawn(const std::filesystem::path &dir, const std::vector<std::string> &args, const RunStreams &streams) {
    // When the caller names a file for a stream, the output stays there and the matching string in
    // the result is left empty.
    const std::string out_path = streams.stdout_file.empty() ? (dir / ".stdout").string() : streams.stdout_file;
    const std::string err_path = streams.stderr_file.empty() ? (dir / ".stderr").string() : streams.stderr_file;
    int feed[2] = {-1, -1};
    // O_CLOEXEC keeps the write end out of the child, which would otherwise hold its own input
    // open and never see its end. The copy that adddup2 puts on descriptor 0 does not carry the
    // flag.
    if (streams.stdin_bytes && ::pipe2(feed, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "cannot make a pipe";
        return {};
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (streams.stdin_bytes)
        posix_spawn_file_actions_adddup2(&actions, feed[0], 0);
    else
        posix_spawn_file_actions_addopen(&actions, 0,
                                         streams.stdin_file.empty() ? "/dev/null" : streams.stdin_file.c_str(),
                                         O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // File actions run in the order they were added, so with this one last a relative stream path
    // resolves against the test's own working folder, not dir.
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());

    // The tool's own folder first on PATH, for commands that name it.
    const std::string tool_dir = std::filesystem::path(MORVEL_TOOL_PATH).parent_path().string();
    const char *old_path = std::getenv("PATH");
    std::vector<std::string> env_strings{"PATH=" + tool_dir + ":" + (old_path ? old_path : "/usr/bin:/bin")};
    for (char **e = environ; *e; ++e)
        if (std::string_view(*e).substr(0, 5) != "PATH=") env_strings.emplace_back(*e);
    // Pointers are taken only once env_strings has stopped growing, since a reallocation would
    // leave earlier ones dangling.
    std::vector<char *> env;
    for (std::string &s : env_strings) env.push_back(s.data());
    env.push_back(nullptr);
    std::vector<std::string> argv_strings = args;
    std::vector<char *> argv;
    for (std::string &s : argv_strings) argv.push_back(s.data());
    argv.push_back(nullptr);

    ToolRun result;
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent gives up its read end at once. If it kept it, a child that exits without reading
    // everything would leave the feeder blocked on a full pipe instead of getting a write error.
    if (feed[0] >= 0) ::close(feed[0]);
    if (spawned != 0) {
        if (feed[1] >= 0) ::close(feed[1]);
        ADD_FAILURE() << "cannot start " << args[0];
        return result;
    }
    // The thread borrows the caller's bytes by reference, so it has to be joined before this
    // function returns.
    std::thread feeder;
    if (streams.stdin_bytes)
        feeder = std::thread([fd = feed[1], &bytes = *streams.stdin_bytes] {
            std::size_t done = 0;
            while (done < bytes.size()) {
                // write may take only part of what is left, so each pass goes on from done.
                const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
                if (n <= 0) break;  // the program closed its standard input
                done += static_cast<std::size_t>(n);
            }
            ::close(fd);
        });
    int wstatus = 0;
    ::waitpid(pid, &wstatus, 0);
    if (feeder.joinable()) feeder.join();
    result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    // The capture file is removed once read, so that it does not turn up in files().
    if (streams.stdout_file.empty()) {
        const auto out = read_bytes(out_path);
        result.out.assign(out.begin(), out.end());
        std::filesystem::remove(out_path);
    }
    if (streams.stderr_file.empty()) {
        const auto err = read_bytes(err_path);
        result.err.assign(err.begin(), err.end());
        std::filesystem::remove(err_path);
    }
    return result;
}

}  // namespace

ToolRun ToolTest::run(const std::vector<std::string> &args, const RunStreams &streams) const {
    std::vector<std::string> argv{MORVEL_TOOL_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    return spawn(dir_, argv, streams);
}

ToolRun ToolTest::run_program(const std::vector<std::string> &argv, const RunStreams &streams) const {
    return spawn(dir_, argv, streams);
}

std::vector<std::string> ToolTest::files() const {
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(dir_)) names.push_back(entry.path().filename());
    // A directory is listed in no fixed order; sorting lets a test compare two listings with ==.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace morvel::cli::test
