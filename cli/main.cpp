// morvel: the command-line tool around the library.
#include <CLI/CLI.hpp>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>

#include "cli/app.h"
#include "cli/files.h"
#include "cli/tool_error.h"

namespace {

int run(int argc, char **argv) {
    // Room for the longest help text: a write that fails is then met by the
    // flush at the end, where its reason is known (finish), not half-way
    // through the text.
    static char stdout_buffer[1 << 16];
    std::setvbuf(stdout, stdout_buffer, _IOFBF, sizeof stdout_buffer);
    // A reader that closes our standard output (mpv, head) makes writes fail
    // with EPIPE, where the program ends as the signal would have ended it
    // (end_at_closed_pipe), but only after removing its temporary files.
    std::signal(SIGPIPE, SIG_IGN);
    morvel::cli::remove_temporary_files_on_interrupt();

    CLI::App app;
    morvel::cli::define_tool(app);

    const auto named = [&](CLI::App *sub) { return sub->get_name() == argv[1]; };
    if (argc > 1 && argv[1][0] != '-' && app.get_subcommands(named).empty()) {
        std::fprintf(stderr, "morvel: unknown command \"%s\": the commands are decode, encode, audio and inspect\n",
                     argv[1]);
        return morvel::cli::kExitUsage;
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp &e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp &e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion &e) {
        return app.exit(e);
    } catch (const CLI::ParseError &e) {
        std::fprintf(stderr, "morvel: %s (see morvel --help)\n", e.what());
        return morvel::cli::kExitUsage;
    } catch (const morvel::cli::ToolError &e) {
        std::fflush(stdout);
        if (*e.what()) std::fprintf(stderr, "morvel: %s\n", e.what());
        return e.status();
    } catch (const std::bad_alloc &) {
        std::fprintf(stderr, "morvel: out of memory\n");
        return morvel::cli::kExitFailed;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "morvel: %s\n", e.what());
        return morvel::cli::kExitFailed;
    }
    return morvel::cli::kExitOk;
}

// Whatever is still buffered for standard output (help texts) is written
// here: like coreutils, a failed write is one line and status 1, and a
// failed write on standard error, which cannot be reported, is status 1 too.
int finish(int status) {
    errno = 0;
    const bool flushed = std::fflush(stdout) == 0;
    if (!flushed || std::ferror(stdout)) {
        const int error = flushed ? 0 : errno;
        if (error == EPIPE) morvel::cli::end_at_closed_pipe();
        std::fprintf(stderr, "morvel: cannot write standard output%s%s\n", error ? ": " : "",
                     error ? std::strerror(error) : "");
        if (status == morvel::cli::kExitOk) status = morvel::cli::kExitFailed;
    }
    if (std::fflush(stderr) != 0 || std::ferror(stderr)) {
        if (status == morvel::cli::kExitOk) status = morvel::cli::kExitFailed;
    }
    return status;
}

}  // namespace

int main(int argc, char **argv) {
    return finish(run(argc, argv));
}
