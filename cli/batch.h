// Runs one job per input on several threads and hands the results back in
// input order, on the calling thread: every worker thread holds its own
// context (a decoder state, an encoder), made once.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace morvel::cli {

// The result of one job, or the message of the exception that ended it.
template <class Result>
struct Outcome {
    std::optional<Result> value;
    std::string error;
};

// A progress bar on standard error, drawn only when it is a terminal. Lines
// printed through it appear above the bar.
class Progress {
  public:
    Progress(std::size_t total, bool enabled);
    ~Progress();
    Progress(const Progress &) = delete;
    Progress &operator=(const Progress &) = delete;
    void advance();
    // More to do than was known: `more` items, or (open_ended) an unknown
    // number, when the count and rate are shown without a bar.
    void grow(std::size_t more) { total_ += more; }
    void open_ended() { open_ended_ = true; }
    // A line on the stream (standard output or error), above the bar.
    void print_line(const std::string &line, std::FILE *stream);

  private:
    void draw();
    void clear();
    std::size_t total_;
    std::size_t done_ = 0;
    bool enabled_;
    bool open_ended_ = false;
    bool drawn_ = false;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point last_draw_{};
};

// "morvel: INPUT: reason", naming the input once: messages about reading a
// file already name it.
std::string failure_line(const std::string &input, const std::string &error);

// Whether standard error is a terminal, where a progress bar makes sense.
bool stderr_is_terminal();

// The number of worker threads for -j N (0: all cores), never more than the jobs.
unsigned worker_count(unsigned requested, std::size_t jobs);

// Takes items from next() (on one worker at a time, in order, until it
// gives none), calls job(context, item) for each on `threads` workers, with
// at most `window` results waiting to be delivered (0: a few per thread), and
// deliver(i, outcome) for the i-th item, in order, on the calling thread.
// Items whose count is not known ahead (the pictures of a video) and the
// memory they take stay bounded by the window. An exception thrown by
// deliver stops the run (the jobs under way finish) and is rethrown; one
// thrown by next() stops it after the items it gave are delivered, and is
// rethrown.
template <class Context, class Item, class Result>
void run_stream(unsigned threads, std::size_t window, const std::function<std::optional<Item>()> &next,
                const std::function<std::unique_ptr<Context>()> &make_context,
                const std::function<Result(Context &, Item &)> &job,
                const std::function<void(std::size_t, Outcome<Result> &)> &deliver) {
    if (window == 0) window = std::size_t{threads} * 4;
    std::map<std::size_t, Outcome<Result>> done;  // finished, waiting for delivery
    std::mutex mutex;
    std::condition_variable changed;
    std::mutex reading;         // next() runs on one worker at a time
    std::size_t issued = 0;     // items taken from next()
    std::size_t delivered = 0;  // items delivered so far
    bool ended = false;         // next() gave no item, or failed
    bool stop = false;
    std::exception_ptr read_failure;

    auto work = [&] {
        std::unique_ptr<Context> context;
        std::string context_error;
        try {
            context = make_context();
        } catch (const std::exception &e) {
            context_error = e.what();
        }
        for (;;) {
            std::optional<Item> item;
            std::size_t index;
            {
                const std::lock_guard read_lock(reading);
                {
                    std::unique_lock lock(mutex);
                    changed.wait(lock, [&] { return stop || ended || issued < delivered + window; });
                    if (stop || ended) return;
                }
                std::exception_ptr failure;
                try {
                    item = next();
                } catch (...) {
                    failure = std::current_exception();
                }
                const std::lock_guard lock(mutex);
                if (failure || !item) {
                    read_failure = failure;
                    ended = true;
                    changed.notify_all();
                    return;
                }
                index = issued++;
            }
            Outcome<Result> outcome;
            if (!context) {
                outcome.error = context_error;
            } else {
                try {
                    outcome.value.emplace(job(*context, *item));
                } catch (const std::exception &e) {
                    outcome.error = e.what();
                }
            }
            {
                const std::lock_guard lock(mutex);
                done.emplace(index, std::move(outcome));
            }
            changed.notify_all();
        }
    };

    std::vector<std::jthread> pool;
    for (unsigned t = 0; t < threads; ++t) pool.emplace_back(work);
    std::exception_ptr failure;
    for (std::size_t i = 0; !failure; ++i) {
        Outcome<Result> outcome;
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return done.contains(i) || (ended && i >= issued); });
            const auto at = done.find(i);
            if (at == done.end()) break;  // every item delivered
            outcome = std::move(at->second);
            done.erase(at);
        }
        try {
            deliver(i, outcome);
        } catch (...) {
            failure = std::current_exception();
        }
        {
            const std::lock_guard lock(mutex);
            delivered = i + 1;
            if (failure) stop = true;
        }
        changed.notify_all();
    }
    pool.clear();  // joins
    if (failure) std::rethrow_exception(failure);
    if (read_failure) std::rethrow_exception(read_failure);
}

// Calls job(context, i) for every i below count, with at most `threads` jobs
// at once and at most a few results per thread waiting to be delivered, and
// deliver(i, outcome) for each i in increasing order on the calling thread. An
// exception thrown by deliver stops the batch (the jobs under way finish) and
// is rethrown.
template <class Context, class Result>
void run_batch(std::size_t count, unsigned threads, const std::function<std::unique_ptr<Context>()> &make_context,
               const std::function<Result(Context &, std::size_t)> &job,
               const std::function<void(std::size_t, Outcome<Result> &)> &deliver) {
    std::size_t taken = 0;
    const std::function<std::optional<std::size_t>()> next = [&]() -> std::optional<std::size_t> {
        if (taken == count) return std::nullopt;
        return taken++;
    };
    const std::function<Result(Context &, std::size_t &)> job_of_index = [&](Context &c, std::size_t &i) {
        return job(c, i);
    };
    run_stream<Context, std::size_t, Result>(threads, 0, next, make_context, job_of_index, deliver);
}

// run_batch over the inputs of a command: each result goes to `use`, each
// failure is printed as "morvel: INPUT: reason", with a progress bar on a
// terminal when show_progress and there are several inputs. Returns how many
// failed.
template <class Context, class Result>
std::size_t run_inputs(const std::vector<std::string> &inputs, unsigned threads, bool show_progress,
                       const std::function<std::unique_ptr<Context>()> &make_context,
                       const std::function<Result(Context &, std::size_t)> &job,
                       const std::function<void(std::size_t, Result &, Progress &)> &use) {
    Progress progress(inputs.size(), show_progress && inputs.size() > 1 && stderr_is_terminal());
    std::size_t failed = 0;
    run_batch<Context, Result>(inputs.size(), threads, make_context, job, [&](std::size_t i, Outcome<Result> &r) {
        if (r.value) {
            use(i, *r.value, progress);
        } else {
            ++failed;
            progress.print_line(failure_line(inputs[i], r.error), stderr);
        }
        progress.advance();
    });
    return failed;
}

// Throws "2 of 5 fields could not be decoded" when some failed (for a single
// input, a ToolError without a message: its failure line was printed).
void fail_if_any(std::size_t failed, std::size_t total, const char *nouns, const char *what);

}  // namespace morvel::cli
