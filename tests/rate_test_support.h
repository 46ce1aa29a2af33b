// Shared pieces of the rate-control tests: record builders, models set up as
// the exports set up theirs, a scratch working directory and dump reading.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "morvel.h"
#include "ratecontrol/bin_width_search.h"
#include "ratecontrol/rate_model.h"
#include "tests/support/module.h"

namespace morvel::test {

// Every dump file, in the order a call writes them.
inline const char *const kDumpNames[] = {
    "bw_min.fff", "bw_max.fff", "bw_clip.fff", "st0.fff",   "st1.fff",  "v2l.fff",   "v2sl.fff",
    "bsize.fff",  "th.fff",     "tl.fff",      "tm.fff",    "rlow.fff", "rhigh.fff", "rmid.fff",
    "rate0.fff",  "rate1.fff",  "noise.fff",   "insos.fff", "bw_cur.fff", "bwout.fff", "rbwout.fff",
};

inline RateInitParams rate_params(uint16_t width, uint16_t height, float target, int32_t table = 1,
                                  int32_t change_hold = 0, int32_t no_adapt = 0) {
    RateInitParams p;
    p.width = width;
    p.height = height;
    p.target_rate = target;
    p.rate_table = table;
    p.change_hold = change_hold;
    p.no_adapt = no_adapt;
    return p;
}

inline BandStatistics uniform_stats(uint16_t value, float measured_rate = 0.0f) {
    BandStatistics in;
    std::memset(&in, 0, sizeof in);
    for (int i = 0; i < BAND_COUNT; ++i) in.stats[i] = value;
    in.measured_rate = measured_rate;
    return in;
}

// An output record whose every byte shows whether the call wrote it.
inline BinWidthResult untouched_result() {
    BinWidthResult out;
    std::memset(&out, 0x5A, sizeof out);
    return out;
}
inline constexpr int32_t UNTOUCHED_FLAG = 0x5A5A5A5A;
inline constexpr uint16_t UNTOUCHED_HALF = 0x5A5A;

// A model after bw_config and bw_init, without dumps.
inline RateModel set_up_model(const RateInitParams &params) {
    RateModel model{};
    configure_rate_model(model, NO_DUMPS);
    init_rate_model(model, params);
    return model;
}

// The library-wide model after bw_config and bw_init through the module.
inline void set_up_exported(const RateInitParams &params) {
    MORVEL_EXPORTED(bw_config)();
    MORVEL_EXPORTED(bw_init)(&params);
}

inline bool holds_pattern(const BinWidthResult &out) {
    for (int i = 0; i < BAND_COUNT; ++i) {
        if (out.bin_width[i] != (i % 3 == 2 ? 0xC000 : 1)) return false;
    }
    return true;
}

// A fresh, empty directory below the test working directory, current for the
// lifetime of this object.
class ScopedWorkDirectory {
public:
    explicit ScopedWorkDirectory(const std::string &name) : saved_(std::filesystem::current_path()) {
        path_ = saved_ / name;
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
        std::filesystem::create_directories(path_);
        std::filesystem::current_path(path_);
    }
    ~ScopedWorkDirectory() { std::filesystem::current_path(saved_); }
    ScopedWorkDirectory(const ScopedWorkDirectory &) = delete;
    ScopedWorkDirectory &operator=(const ScopedWorkDirectory &) = delete;

    const std::filesystem::path &path() const { return path_; }

private:
    std::filesystem::path saved_;
    std::filesystem::path path_;
};

// The lines of a text file without their line ends (either platform's).
inline std::vector<std::string> read_lines(const std::filesystem::path &path) {
    std::vector<std::string> lines;
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

inline std::vector<std::string> number_lines(const uint16_t *values, int count) {
    std::vector<std::string> lines;
    for (int i = 0; i < count; ++i) lines.push_back(std::to_string(values[i]));
    return lines;
}

}  // namespace morvel::test
