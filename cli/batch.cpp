/*
 * Words and counts a batch's failures, picks its number of threads and keeps a one-line progress
 * display. Progress redraws over the same terminal line and wipes it before other text is printed
 * and on destruction. It takes no lock, so its calls belong on one thread, as in run_inputs, which
 * advances it from the delivering thread.
 */
#include "cli/batch.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "cli/files.h"
#include "cli/tool_error.h"

namespace morvel::cli {

std::string failure_line(const std::string &input, const std::string &error) {
    const std::string name = input_name(input);
    // A plain substring search: for input a.y4m, "a.y4m: cannot open" gets only the prefix.
    if (error.find(name) != std::string::npos) return "morvel: " + error;
    return "morvel: " + name + ": " + error;
}

void fail_if_any(std::size_t failed, std::size_t total, const char *nouns, const char *what) {
    if (failed == 0) return;
    // A single input's failure line says it all.
    if (total == 1) throw ToolError("");
    throw ToolError(std::to_string(failed) + " of " + std::to_string(total) + " " + nouns + " could not be " + what);
}

bool stderr_is_terminal() {
    return ::isatty(STDERR_FILENO) == 1;
}

unsigned worker_count(unsigned requested, std::size_t jobs) {
    unsigned n = requested ? requested : std::max(1u, std::thread::hardware_concurrency());
    // 8 requested for 3 jobs gives 3; no jobs still gives 1.
    if (jobs < n) n = static_cast<unsigned>(std::max<std::size_t>(jobs, 1));
    return n;
}

Progress::Progress(std::size_t total, bool enabled)
    : total_(total), enabled_(enabled), start_(std::chrono::steady_clock::now()) {}

Progress::~Progress() {
    clear();
}

void Progress::advance() {
    ++done_;
    if (!enabled_) return;
    const auto now = std::chrono::steady_clock::now();
    // At most ten redraws a second, except that reaching a known total always draws, so the bar
    // doesn't stop short of its end.
    if ((total_ == 0 || done_ < total_) && now - last_draw_ < std::chrono::milliseconds(100)) return;
    last_draw_ = now;
    draw();
}

void Progress::print_line(const std::string &line, std::FILE *stream) {
    clear();
    print_text(stream, line + "\n");
    if (enabled_ && done_ > 0) draw();
}

void Progress::draw() {
    constexpr int kBarWidth = 30;
    const double seconds_so_far = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    if (total_ == 0) {
        // A stream: how many so far, at what rate.
        std::fprintf(stderr, "\r%zu  %.1f/s ", done_, seconds_so_far > 0 ? static_cast<double>(done_) / seconds_so_far : 0.0);
        std::fflush(stderr);
        drawn_ = true;
        return;
    }
    const double fraction = static_cast<double>(done_) / static_cast<double>(total_);
    // The count may pass what was known (a video's frames counted ahead).
    const int filled = static_cast<int>(std::min(fraction, 1.0) * kBarWidth);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    std::string bar(static_cast<std::size_t>(filled), '#');
    // The clamp to 1.0 keeps this difference from going negative, which would become a huge
    // size_t. 45 of 60 gives 22 '#' and 8 dots.
    bar.append(static_cast<std::size_t>(kBarWidth - filled), '.');
    std::fprintf(stderr, "\r[%s] %zu/%zu  %.1f/s ", bar.c_str(), done_, total_,
                 seconds > 0 ? static_cast<double>(done_) / seconds : 0.0);
    std::fflush(stderr);
    drawn_ = true;
}

void Progress::clear() {
    // Keeps the escape sequence out of standard error when no bar was drawn, as when it is
    // disabled.
    if (!drawn_) return;
    std::fprintf(stderr, "\r\033[K");
    std::fflush(stderr);
    drawn_ = false;
}

}  // namespace morvel::cli
