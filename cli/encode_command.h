// morvel encode: pictures to field files with the project's encoder.
#pragma once

#include <CLI/CLI.hpp>

namespace morvel::cli {

void add_encode_command(CLI::App &app);

}  // namespace morvel::cli
