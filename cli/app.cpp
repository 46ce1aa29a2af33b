/*
 * Fills a caller's CLI::App with the settings that hold for the whole tool, then passes it to each
 * command's own function to extend.
 */
#include "cli/app.h"

#include "cli/audio_command.h"
#include "cli/decode_command.h"
#include "cli/encode_command.h"
#include "cli/inspect_command.h"
#include "libmorvel.h"
#include "platform/cpu_features.h"

namespace morvel::cli {

void define_tool(CLI::App &app) {
    app.name("morvel");
    app.description(std::string("morvel: ") + kToolSummary +
                    ".\nExit status: 0 done, 1 some input failed, 2 bad command line.");
    // Exactly one command must be given, so a bare `morvel` fails to parse.
    app.require_subcommand(1);
    app.set_help_all_flag("--help-all", "print the help of every command and exit");
    // Passed as a function, so the text is built only when --version is given.
    app.set_version_flag("--version", version_text,
                         "print the version of the library and the instruction set the decoder uses, and exit");
    add_decode_command(app);
    add_encode_command(app);
    add_audio_command(app);
    add_inspect_command(app);
}

std::string version_text() {
    return std::string("morvel ") + morvel_version_string() + "\ninstruction set: " + simd_name(best_simd_level());
}

}  // namespace morvel::cli
