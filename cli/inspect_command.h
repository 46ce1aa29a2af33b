// morvel inspect header|block|minis|midis: the records of a recording file as
// the library's readers produce them, as JSON or as a table.
#pragma once

#include <CLI/CLI.hpp>

namespace morvel::cli {

void add_inspect_command(CLI::App &app);

}  // namespace morvel::cli
