// morvel decode: field files to pictures, or to a video stream on standard
// output.
#pragma once

#include <CLI/CLI.hpp>

namespace morvel::cli {

void add_decode_command(CLI::App &app);

}  // namespace morvel::cli
