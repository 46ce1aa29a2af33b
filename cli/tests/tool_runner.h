// Runs the built morvel program (and other programs: ffmpeg, a shell) in a
// scratch folder of its own and collects what it printed and its exit status.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace morvel::cli::test {

struct ToolRun {
    int status = -1;  // exit status, or -1 when the program did not exit normally
    std::string out;
    std::string err;
};

// Where a run's standard streams come from and go.
struct RunStreams {
    std::string stdin_file;                  // default /dev/null
    std::optional<std::string> stdin_bytes;  // fed through a pipe instead
    std::string stdout_file;                 // instead of being collected (e.g. /dev/full)
    std::string stderr_file;
};

// prefix, the number, suffix: "f2.field". (Built by appending: GCC 12 warns
// wrongly about "f" + std::to_string(i).)
inline std::string numbered(const char *prefix, int number, const char *suffix = "") {
    std::string name(prefix);
    name.append(std::to_string(number)).append(suffix);
    return name;
}

std::vector<uint8_t> read_bytes(const std::filesystem::path &path);
void write_bytes(const std::filesystem::path &path, const std::vector<uint8_t> &bytes);
inline std::vector<uint8_t> bytes_of(const std::string &text) {
    return {text.begin(), text.end()};
}

// A fresh scratch folder per test, removed afterwards.
class ToolTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    std::filesystem::path path(const std::string &name) const { return dir_ / name; }
    // Runs morvel with the arguments, in the scratch folder.
    ToolRun run(const std::vector<std::string> &args, const RunStreams &streams = {}) const;
    // Runs a program found on PATH, in the scratch folder; the morvel
    // program's folder comes first on its PATH.
    ToolRun run_program(const std::vector<std::string> &argv, const RunStreams &streams = {}) const;
    // The names in the scratch folder, hidden temporary files included.
    std::vector<std::string> files() const;

    std::filesystem::path dir_;
};

}  // namespace morvel::cli::test
