// morvel audio decode|encode: mu-law bytes to a WAV file and back.
#pragma once

#include <CLI/CLI.hpp>

namespace morvel::cli {

void add_audio_command(CLI::App &app);

}  // namespace morvel::cli
