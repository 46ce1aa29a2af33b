// The tool's command line: every command and option of `morvel`, with the
// text that --help shows. The tool parses with it, and the build makes the
// manual pages and the bash completion from it (cli/manual/), so that an
// option is written once.
#pragma once

#include <CLI/CLI.hpp>
#include <string>

namespace morvel::cli {

inline constexpr const char *kToolSummary =
    "decode and encode wavelet-coded video fields, read the records of recording files, convert mu-law audio";

// The description, the commands and their options, --help-all and --version.
void define_tool(CLI::App &app);

// What `morvel --version` prints: the version of libmorvel.h, which the tool
// is built with, and the instruction set that the decoder's kernels use on
// this processor.
std::string version_text();

}  // namespace morvel::cli
