// Runs one job per input on several threads and hands the results back in
// input order, on the calling thread: every worker thread holds its own
// context (a decoder state, an encoder), made once.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <deque>
#include <algorithm>
#include <exception>
#include <functional>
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
// printed through it appear above the bar. A total of 0 (a stream, of a
// length not known) shows the count and the rate.
class Progress {
  public:
    Progress(std::size_t total, bool enabled);
    ~Progress();
    Progress(const Progress &) = delete;
    Progress &operator=(const Progress &) = delete;
    void advance();
    // More to do than was known: `more` items; or (open_ended) a number not
    // known, as for a stream.
    void grow(std::size_t more) {
        if (total_ != 0) total_ += more;
    }
    void open_ended() { total_ = 0; }
    // A line on the stream (standard output or error), above the bar.
    void print_line(const std::string &line, std::FILE *stream);

  private:
    void draw();
    void clear();
    std::size_t total_;
    std::size_t done_ = 0;
    bool enabled_;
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

// Calls job(context, i) for every i below count, with at most `threads` jobs
// at once and at most a few results per thread waiting to be delivered, and
// deliver(i, outcome) for each i in increasing order on the calling thread. An
// exception thrown by deliver stops the batch (the jobs under way finish) and
// is rethrown.
template <class Context, class Result>
void run_batch(std::size_t count, unsigned threads, const std::function<std::unique_ptr<Context>()> &make_context,
               const std::function<Result(Context &, std::size_t)> &job,
               const std::function<void(std::size_t, Outcome<Result> &)> &deliver) {
    const std::size_t window = std::size_t{threads} * 4;
    std::vector<std::optional<Outcome<Result>>> slots(count);
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t next = 0;       // next job to hand out
    std::size_t delivered = 0;  // jobs delivered so far
    bool stop = false;

    auto work = [&] {
        std::unique_ptr<Context> context;
        std::string context_error;
        try {
            context = make_context();
        } catch (const std::exception &e) {
            context_error = e.what();
        }
        for (;;) {
            std::size_t i;
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] { return stop || next >= count || next < delivered + window; });
                if (stop || next >= count) return;
                i = next++;
            }
            Outcome<Result> outcome;
            if (!context) {
                outcome.error = context_error;
            } else {
                try {
                    outcome.value.emplace(job(*context, i));
                } catch (const std::exception &e) {
                    outcome.error = e.what();
                }
            }
            {
                const std::lock_guard lock(mutex);
                slots[i] = std::move(outcome);
            }
            changed.notify_all();
        }
    };

    std::vector<std::jthread> pool;
    for (unsigned t = 0; t < threads; ++t) pool.emplace_back(work);
    std::exception_ptr failure;
    for (std::size_t i = 0; i < count && !failure; ++i) {
        Outcome<Result> outcome;
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return slots[i].has_value(); });
            outcome = std::move(*slots[i]);
            slots[i].reset();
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
}

// Jobs handed in one at a time (their number not known in advance) and run
// on worker threads, each with its own context, their results taken back in
// the order they were handed in. The caller bounds the jobs in flight.
template <class Context, class Job, class Result>
class OrderedPool {
  public:
    OrderedPool(unsigned threads, std::function<std::unique_ptr<Context>()> make_context,
                std::function<Result(Context &, Job &)> work)
        : make_context_(std::move(make_context)), work_(std::move(work)) {
        for (unsigned t = 0; t < threads; ++t) pool_.emplace_back([this] { run(); });
    }
    ~OrderedPool() {
        {
            const std::lock_guard lock(mutex_);
            stop_ = true;
        }
        ready_.notify_all();
        pool_.clear();  // joins
    }
    OrderedPool(const OrderedPool &) = delete;
    OrderedPool &operator=(const OrderedPool &) = delete;

    void submit(Job job) {
        {
            const std::lock_guard lock(mutex_);
            slots_.push_back(Slot{std::move(job), std::nullopt});
        }
        ready_.notify_one();
    }
    std::size_t in_flight() const {
        const std::lock_guard lock(mutex_);
        return slots_.size();
    }
    // The oldest job and its outcome, once it is done.
    std::pair<Job, Outcome<Result>> take() {
        std::unique_lock lock(mutex_);
        done_.wait(lock, [&] { return slots_.front().outcome.has_value(); });
        std::pair<Job, Outcome<Result>> done{std::move(slots_.front().job), std::move(*slots_.front().outcome)};
        slots_.pop_front();
        --started_;
        return done;
    }

  private:
    struct Slot {
        Job job;
        std::optional<Outcome<Result>> outcome;
    };

    void run() {
        std::unique_ptr<Context> context;
        std::string context_error;
        try {
            context = make_context_();
        } catch (const std::exception &e) {
            context_error = e.what();
        }
        std::unique_lock lock(mutex_);
        for (;;) {
            typename std::deque<Slot>::iterator slot;
            // Jobs start in the order they came: the started ones are the first.
            ready_.wait(lock, [&] { return stop_ || started_ < slots_.size(); });
            if (stop_) return;
            slot = slots_.begin() + static_cast<std::ptrdiff_t>(started_);
            ++started_;
            // A deque's elements stay where they are while others come and go at its ends.
            Slot &mine = *slot;
            lock.unlock();
            Outcome<Result> outcome;
            if (!context) {
                outcome.error = context_error;
            } else {
                try {
                    outcome.value.emplace(work_(*context, mine.job));
                } catch (const std::exception &e) {
                    outcome.error = e.what();
                }
            }
            lock.lock();
            const bool oldest = &mine == &slots_.front();
            mine.outcome = std::move(outcome);
            // Only the oldest job's end lets the caller's take go on.
            if (oldest) done_.notify_one();
        }
    }

    std::function<std::unique_ptr<Context>()> make_context_;
    std::function<Result(Context &, Job &)> work_;
    mutable std::mutex mutex_;
    std::condition_variable ready_;  // a job to start, or the end
    std::condition_variable done_;  // the oldest job is done
    std::deque<Slot> slots_;
    std::size_t started_ = 0;  // the slots taken by a worker, all at the front
    bool stop_ = false;
    std::vector<std::jthread> pool_;  // last: joined before the rest goes
};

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
