// The diagnostic dumps: the files each call writes and what they hold, the
// writers' formats, and results that never depend on whether a dump could be
// written.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "ratecontrol/bin_width_search.h"
#include "ratecontrol/dumps.h"
#include "ratecontrol/rate_model.h"
#include "tests/rate_test_support.h"
#include "tests/support/module.h"

namespace {

namespace fs = std::filesystem;
using morvel::BAND_COUNT;
using morvel::DumpSink;
using morvel::RateModel;
using morvel::test::kDumpNames;
using morvel::test::number_lines;
using morvel::test::rate_params;
using morvel::test::read_lines;
using morvel::test::ScopedWorkDirectory;
using morvel::test::set_up_exported;
using morvel::test::uniform_stats;
using morvel::test::untouched_result;

std::vector<std::string> repeated(const char *line, int count) { return std::vector<std::string>(count, line); }

std::vector<std::string> directory_entries(const fs::path &dir) {
    std::vector<std::string> names;
    for (const auto &e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    // The order in which a directory is listed is unspecified, so the names are sorted before they
    // are compared with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

// Gives the pointer-taking export the same shape as the lambda used for a native model, so that
// varied_sequence can drive either.
int32_t exported_compute(const BandStatistics &in, BinWidthResult &out) {
    return MORVEL_EXPORTED(bw_compute)(&in, &out);
}

BandStatistics graded_stats() {
    BandStatistics in = uniform_stats(0);
    // Each band gets its own value, from 7 up to 41 * 1500 + 7 = 61507, which still fits uint16_t.
    // A dump that mixed up the bands would therefore not match.
    for (int i = 0; i < BAND_COUNT; ++i) in.stats[i] = static_cast<uint16_t>(i * 1500 + 7);
    return in;
}

TEST(RateDumps, ConfigWritesTheThreeLimitDumps) {
    ScopedWorkDirectory dir("rate-dumps-config");
    EXPECT_EQ(MORVEL_EXPORTED(bw_config)(), 0);
    EXPECT_EQ(directory_entries(dir.path()), (std::vector<std::string>{"bw_clip.fff", "bw_max.fff", "bw_min.fff"}));
    EXPECT_EQ(read_lines("bw_min.fff"), repeated("0.100000", BAND_COUNT));
    // Groups of three share a position, and the second and third entries are 1.2 times the first.
    // The text also pins the rounding: 840.000061 is the float one step above 840, where
    // neighbouring floats lie about 0.000061 apart.
    const std::vector<std::string> bw_max = {
        "700.000000", "840.000061", "840.000061", "260.000000", "312.000000", "312.000000", "200.000000",
        "240.000015", "240.000015", "200.000000", "240.000015", "240.000015", "65.000000",  "78.000000",
        "78.000000",  "50.000000",  "60.000004",  "60.000004",  "50.000000",  "60.000004",  "60.000004",
        "13.000000",  "15.600000",  "15.600000",  "10.000000",  "12.000000",  "12.000000",  "10.000000",
        "12.000000",  "12.000000",  "3.900000",   "4.680000",   "4.680000",   "3.000000",   "3.600000",
        "3.600000",   "3.000000",   "3.600000",   "3.600000",   "1.300000",   "1.560000",   "1.560000"};
    // Here the second and third entries of each group are 1.5 times the first, as in 80, 120, 120.
    const std::vector<std::string> bw_clip = {
        "80.000000", "120.000000", "120.000000", "40.000000", "60.000000", "60.000000", "40.000000",
        "60.000000", "60.000000",  "40.000000",  "60.000000", "60.000000", "30.000000", "45.000000",
        "45.000000", "30.000000",  "45.000000",  "45.000000", "30.000000", "45.000000", "45.000000",
        "10.000000", "15.000000",  "15.000000",  "10.000000", "15.000000", "15.000000", "10.000000",
        "15.000000", "15.000000",  "6.000000",   "9.000000",  "9.000000",  "6.000000",  "9.000000",
        "9.000000",  "6.000000",   "9.000000",   "9.000000",  "4.000000",  "6.000000",  "6.000000"};
    EXPECT_EQ(read_lines("bw_max.fff"), bw_max);
    EXPECT_EQ(read_lines("bw_clip.fff"), bw_clip);
}

// A search that stops at t = 1 writes the inputs, "th.fff" and the results,
// and none of the files of the later search stages.
TEST(RateDumps, ComputeStoppingAtTheUpperLimitsWritesInputsAndResults) {
    // The set-up comes before the work directory is entered, so that nothing it may write can
    // appear in the exact listing at the end. The target of 0.01 is low enough for the search to
    // end at the widest bins.
    set_up_exported(rate_params(720, 288, 0.01f));
    ScopedWorkDirectory dir("rate-dumps-upper");
    const BandStatistics in = graded_stats();
    BinWidthResult out = untouched_result();
    exported_compute(in, out);

    const std::vector<std::string> stats = number_lines(in.stats, BAND_COUNT);
    EXPECT_EQ(read_lines("st0.fff"), stats);
    EXPECT_EQ(read_lines("st1.fff"), stats);
    EXPECT_EQ(read_lines("insos.fff"), stats);
    const std::vector<std::string> bsize = read_lines("bsize.fff");
    // Fatal, because the next two lines index the vector and would read outside it if the dump
    // were short.
    ASSERT_EQ(bsize.size(), 42u);
    // Sizes of the first and last band: 360 * 288 = 103680 and 12 * 18 = 216.
    EXPECT_EQ(bsize[0], "103680");
    EXPECT_EQ(bsize[41], "216");
    EXPECT_EQ(read_lines("v2l.fff").size(), 42u);
    EXPECT_EQ(read_lines("v2sl.fff").size(), 42u);
    EXPECT_EQ(read_lines("noise.fff"), repeated("0.000000", BAND_COUNT));
    // The widths finally used are those tried at the upper end, which shows that the search went
    // no further.
    EXPECT_EQ(read_lines("bw_cur.fff"), read_lines("th.fff"));
    // The dump equals the returned widths because no hold is running here; during a hold the two
    // differ, as HoldSequenceThroughTheExports checks.
    EXPECT_EQ(read_lines("bwout.fff"), number_lines(out.bin_width, BAND_COUNT));
    EXPECT_EQ(read_lines("rbwout.fff"), number_lines(out.inv_bin_width, BAND_COUNT));
    // The full listing also proves what is absent: no "tl.fff", no "tm.fff" and no rate file,
    // since those belong to later stages.
    EXPECT_EQ(directory_entries(dir.path()),
              (std::vector<std::string>{"bsize.fff", "bw_cur.fff", "bwout.fff", "insos.fff", "noise.fff", "rbwout.fff",
                                        "st0.fff", "st1.fff", "th.fff", "v2l.fff", "v2sl.fff"}));
}

TEST(RateDumps, ComputeStoppingAtTheLowerLimitsAddsTheLowEndOnly) {
    // A target of 200 is out of reach even with the narrowest bins, so the search tries the upper
    // end, then the lower end, and stops there.
    set_up_exported(rate_params(720, 288, 200.0f));
    ScopedWorkDirectory dir("rate-dumps-lower");
    BinWidthResult out = untouched_result();
    exported_compute(uniform_stats(0), out);
    // Every width is bw_min, the 0.1 that bw_config sets for all bands.
    EXPECT_EQ(read_lines("tl.fff"), repeated("0.100000", BAND_COUNT));
    EXPECT_EQ(read_lines("bw_cur.fff"), read_lines("tl.fff"));
    // The upper end is tried first, so its dump exists even when the search ends at the lower one.
    EXPECT_TRUE(fs::exists("th.fff"));
    for (const char *name : {"tm.fff", "rlow.fff", "rhigh.fff", "rmid.fff", "rate0.fff", "rate1.fff"}) {
        EXPECT_FALSE(fs::exists(name)) << name;
    }
}

// After several bisection steps the step files hold the last step only, and
// its widths are the final ones.
TEST(RateDumps, BisectionLeavesItsLastStep) {
    const RateInitParams p = rate_params(720, 288, 2.0f);
    set_up_exported(p);
    // A native model given the same set-up and input as the library's. The export returns only
    // widths, while the test also needs the number of steps and the final rate.
    RateModel mirror = morvel::test::set_up_model(p);
    ScopedWorkDirectory dir("rate-dumps-bisection");
    const BandStatistics in = uniform_stats(1000);
    BinWidthResult out = untouched_result();
    exported_compute(in, out);
    // The search takes no statistics of its own and works from the model, so the mirror must go
    // through the whole computation first. Both calls run without dumps; otherwise they would
    // overwrite the files of the exported call that are read below.
    morvel::compute_bin_widths(mirror, in, out, morvel::NO_DUMPS);
    float w[BAND_COUNT];
    const morvel::SearchOutcome o = morvel::search_bin_widths(mirror, w, morvel::NO_DUMPS);
    // With a single step, the first and the last step would be the same and the file checks would
    // prove nothing.
    ASSERT_GT(o.steps, 1);

    EXPECT_EQ(read_lines("tm.fff"), read_lines("bw_cur.fff"));
    // The two ends of the accepted window: the target 2.0 less and plus 5 percent, so 1.9 and 2.1.
    EXPECT_EQ(read_lines("rate0.fff"), std::vector<std::string>{"1.900000"});
    EXPECT_EQ(read_lines("rate1.fff"), std::vector<std::string>{"2.100000"});
    const std::vector<std::string> rlow = read_lines("rlow.fff");
    const std::vector<std::string> rhigh = read_lines("rhigh.fff");
    const std::vector<std::string> rmid = read_lines("rmid.fff");
    // One line in each file shows that every step rewrites it instead of appending. The check is
    // fatal because the first line is read next.
    ASSERT_EQ(rlow.size(), 1u);
    ASSERT_EQ(rhigh.size(), 1u);
    ASSERT_EQ(rmid.size(), 1u);
    // The two ends still enclose the window at the last step: the low rate is under 1.9 and the
    // high rate over 2.1, so neither end was itself acceptable.
    EXPECT_LT(std::atof(rlow[0].c_str()), 1.9);
    EXPECT_GT(std::atof(rhigh[0].c_str()), 2.1);
    // The dump keeps six decimals, so the value read back can differ from the float by about half
    // of 1e-6.
    EXPECT_NEAR(std::atof(rmid[0].c_str()), o.rate, 1e-6);
}

// The ten calls of a hold: returned widths carry the pattern for eight calls,
// while "bwout.fff" shows the computed widths in every call.
TEST(RateDumps, HoldSequenceThroughTheExports) {
    // The last argument becomes the model's change_hold, which turns the hold on.
    set_up_exported(rate_params(720, 288, 2.0f, 1, 1));
    ScopedWorkDirectory dir("rate-dumps-hold");
    const BandStatistics in = uniform_stats(800, 3.0f);
    // The return value counts the held calls still to come: 7 after the first, 0 on the eighth,
    // then -1 once computed widths are handed out.
    const int32_t expected[] = {7, 6, 5, 4, 3, 2, 1, 0, -1, -1};
    for (int call = 0; call < 10; ++call) {
        // A fresh result for every call, so the pattern check cannot be satisfied by values left
        // from the call before.
        BinWidthResult out = untouched_result();
        EXPECT_EQ(exported_compute(in, out), expected[call]) << "call " << call + 1;
        EXPECT_EQ(morvel::test::holds_pattern(out), call < 8) << "call " << call + 1;
        const std::vector<std::string> bwout = read_lines("bwout.fff");
        ASSERT_EQ(bwout.size(), 42u);
        for (int i = 0; i < BAND_COUNT; ++i) {
            const long computed = std::atol(bwout[i].c_str());
            // Bands 2, 5, 8 and so on are compared with 0xC000 and the others with 1, the values
            // that must not reach this dump while the hold is on.
            EXPECT_NE(computed, i % 3 == 2 ? 0xC000 : 1) << "call " << call + 1 << " band " << i;
            if (call >= 8) {
                EXPECT_EQ(computed, out.bin_width[i]) << "call " << call + 1 << " band " << i;
            }
        }
        // Unlike the widths, the inverse widths in the dump match the returned ones in all ten
        // calls, held or not.
        EXPECT_EQ(read_lines("rbwout.fff"), number_lines(out.inv_bin_width, BAND_COUNT));
    }
}

// An infinite measured rate makes the bisection's rates NaN; their dumps say
// "nan" in the DLL and natively alike.
TEST(RateDumps, AnInfiniteMeasuredRateDumpsTheSameTextInEveryBuild) {
    set_up_exported(rate_params(720, 288, 2.0f, 1, 1));
    ScopedWorkDirectory dir("rate-dumps-infinite");
    // The three calls share one set-up, so each starts from the state the previous one left. The
    // files read below hold the text of the last call that wrote them.
    for (const float measured : {1.0f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity()}) {
        BinWidthResult out = untouched_result();
        exported_compute(uniform_stats(1000, measured), out);
    }
    for (const char *name : {"rlow.fff", "rhigh.fff", "rmid.fff"})
        EXPECT_EQ(read_lines(name), std::vector<std::string>{"   nan"}) << name;
}

// Keeps the return value beside the output, so that a changed status is noticed even when the
// widths agree.
struct CallRecord {
    int32_t result;
    BinWidthResult out;
};

// Set-ups and calls that pass through every stage: hold, restart, adaptation,
// both limits, bisection, a picture too small for every band.
template <typename Init, typename Compute>
std::vector<CallRecord> varied_sequence(Init init, Compute compute) {
    // The script is the same whoever runs it: init and compute decide whether it drives the
    // exports or a native model, and the records can then be compared call by call.
    std::vector<CallRecord> calls;
    auto call = [&](const BandStatistics &in) {
        CallRecord r{0, untouched_result()};
        r.result = compute(in, r.out);
        calls.push_back(r);
    };
    init(rate_params(720, 288, 2.0f, 1, 1));
    for (int i = 0; i < 3; ++i) call(uniform_stats(1000, 2.5f));
    // After three equal inputs the statistics change abruptly while the hold is still counting.
    call(graded_stats());
    // Targets of 0.01 here and 200 below push the search to its upper and then its lower limits.
    init(rate_params(352, 288, 0.01f, 2));
    call(graded_stats());
    init(rate_params(720, 240, 200.0f, 3));
    call(uniform_stats(0));
    init(rate_params(720, 288, 1.2f, 1));
    // Measured rates on both sides of the target 1.2 and one equal to it, so adaptation is driven
    // in both directions.
    for (float measured : {0.0f, 3.0f, 0.5f, 1.2f}) call(uniform_stats(3000, measured));
    // Far below 33 x 9, the size from which every band has coefficients, so some bands are empty.
    init(rate_params(20, 6, 1.0f, 1));
    call(graded_stats());
    return calls;
}

void expect_same_calls(const std::vector<CallRecord> &a, const std::vector<CallRecord> &b) {
    // Being fatal, this ends only the helper, not the test that called it; it keeps the loop from
    // indexing past the shorter list.
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].result, b[i].result) << "call " << i;
        // Compares bytes, not values, so even a difference in the last bit of a width counts.
        EXPECT_EQ(std::memcmp(&a[i].out, &b[i].out, sizeof a[i].out), 0) << "call " << i;
    }
}

// Every dump name taken by a directory: no file can be created (also as
// root, and under Wine), and nothing else changes.
void block_every_dump(const fs::path &dir) {
    // The list must name every dump. One left out would be created as an ordinary file in the
    // blocked run and be caught by expect_only_blocked_names.
    for (const char *name : kDumpNames) fs::create_directory(dir / name);
}

void expect_only_blocked_names(const fs::path &dir) {
    int count = 0;
    for (const auto &e : fs::directory_iterator(dir)) {
        EXPECT_TRUE(e.is_directory()) << e.path().filename().string();
        ++count;
    }
    // Three dumps come from bw_config and eighteen from the computation: eleven written when the
    // search stops at the upper limits, "tl.fff", and six from the bisection.
    EXPECT_EQ(count, 21);
}

TEST(RateDumps, UnwritableDumpFilesLeaveEveryExportResultUnchanged) {
    auto init = [](const RateInitParams &p) { MORVEL_EXPORTED(bw_init)(&p); };
    std::vector<CallRecord> written, blocked;
    int32_t config_written, config_blocked;
    {
        ScopedWorkDirectory dir("rate-dumps-writable");
        // The exports take no model, so both runs go through the library's own state. Each
        // therefore makes the same bw_config call and then runs the same script.
        config_written = MORVEL_EXPORTED(bw_config)();
        written = varied_sequence(init, exported_compute);
        // All 21 files present means that the script reached every writer. Without this, the
        // blocked run could pass without ever trying some of them.
        EXPECT_EQ(directory_entries(dir.path()).size(), 21u);
    }
    {
        ScopedWorkDirectory dir("rate-dumps-blocked");
        block_every_dump(dir.path());
        config_blocked = MORVEL_EXPORTED(bw_config)();
        blocked = varied_sequence(init, exported_compute);
        expect_only_blocked_names(dir.path());
    }
    EXPECT_EQ(config_written, 0);
    // Only bw_config reports a dump that could not be written. The computation's return values are
    // part of the comparison below and must be the same in both runs.
    EXPECT_EQ(config_blocked, -1);
    expect_same_calls(written, blocked);
}

TEST(RateDumps, SinkOffRedirectedOrBlockedLeavesTheModelUnchanged) {
    ScopedWorkDirectory dir("rate-dumps-sinks");
    fs::create_directory("elsewhere");
    fs::create_directory("blocked");
    block_every_dump("blocked");
    // DumpSink is given a bare pointer to the path, so these strings are kept in named variables
    // that outlive the sinks.
    const std::string elsewhere = (dir.path() / "elsewhere").string();
    const std::string blocked = (dir.path() / "blocked").string();
    const DumpSink sinks[] = {morvel::NO_DUMPS, {true, elsewhere.c_str()}, {true, blocked.c_str()}};
    RateModel models[3];
    std::vector<CallRecord> calls[3];
    int32_t config_results[3];
    for (int s = 0; s < 3; ++s) {
        // Each sink has its own model, so no run inherits the hold, the gain or the last
        // statistics of another.
        RateModel &m = models[s];
        const DumpSink &sink = sinks[s];
        config_results[s] = morvel::configure_rate_model(m, sink);
        calls[s] = varied_sequence([&](const RateInitParams &p) { morvel::init_rate_model(m, p); },
                                   [&](const BandStatistics &in, BinWidthResult &out) {
                                       return morvel::compute_bin_widths(m, in, out, sink);
                                   });
    }
    EXPECT_EQ(config_results[0], 0);
    EXPECT_EQ(config_results[1], 0);
    EXPECT_EQ(config_results[2], -1);
    for (int s = 1; s < 3; ++s) {
        // The whole model is compared, not just the results: a dump must not disturb state that
        // would only matter in a later call.
        EXPECT_EQ(std::memcmp(&models[0], &models[s], sizeof(RateModel)), 0) << "sink " << s;
        expect_same_calls(calls[0], calls[s]);
    }
    // Only the redirected sink wrote, and only into its directory.
    EXPECT_EQ(directory_entries(dir.path()), (std::vector<std::string>{"blocked", "elsewhere"}));
    EXPECT_EQ(directory_entries(elsewhere).size(), 21u);
    expect_only_blocked_names(blocked);
}

TEST(RateDumpWriters, FormatsCountsAndFailures) {
    ScopedWorkDirectory dir("rate-dumps-writers");
    const std::string here = dir.path().string();
    const DumpSink sink{true, here.c_str()};
    // Chosen for the six-decimal format: 840.00006f is stored as the float that prints 840.000061,
    // 1e-7f is too small to show a digit, and 123456.75f is exact in binary.
    const float floats[] = {0.1f, 700.0f, 840.00006f, -2.5f, 1e-7f, 123456.75f};
    EXPECT_EQ(morvel::write_float_dump(sink, "f.fff", floats, 6), 0);
    EXPECT_EQ(read_lines("f.fff"), (std::vector<std::string>{"0.100000", "700.000000", "840.000061", "-2.500000",
                                                             "0.000000", "123456.750000"}));
    // 65535 and 49152 do not fit a signed 16-bit number and would print as negative if the writer
    // went through one.
    const uint16_t halves[] = {0, 65535, 49152};
    EXPECT_EQ(morvel::write_u16_dump(sink, "u.fff", halves, 3), 0);
    EXPECT_EQ(read_lines("u.fff"), (std::vector<std::string>{"0", "65535", "49152"}));
    const int32_t words[] = {-5, 2147483647, INT32_MIN};
    EXPECT_EQ(morvel::write_i32_dump(sink, "i.fff", words, 3), 0);
    EXPECT_EQ(read_lines("i.fff"), (std::vector<std::string>{"-5", "2147483647", "-2147483648"}));

    // A new write empties the file; a count of 0 or less leaves it empty.
    EXPECT_EQ(morvel::write_i32_dump(sink, "i.fff", words, 1), 0);
    // The file held three lines before, so a single remaining line proves that the old content was
    // dropped.
    EXPECT_EQ(read_lines("i.fff"), std::vector<std::string>{"-5"});
    EXPECT_EQ(morvel::write_i32_dump(sink, "i.fff", words, 0), 0);
    EXPECT_TRUE(fs::exists("i.fff"));
    EXPECT_EQ(fs::file_size("i.fff"), 0u);
    EXPECT_EQ(morvel::write_float_dump(sink, "f.fff", floats, -3), 0);
    EXPECT_EQ(fs::file_size("f.fff"), 0u);

    // The current directory when no directory is named.
    EXPECT_EQ(morvel::write_u16_dump(morvel::CURRENT_DIRECTORY_DUMPS, "here.fff", halves, 1), 0);
    // Read back by its full path, which confirms that the file landed in the work directory.
    EXPECT_EQ(read_lines(dir.path() / "here.fff"), std::vector<std::string>{"0"});

    // Values that are not numbers print alike in every build, whatever the
    // C library would make of them, at the format's width.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // NaN loses its sign while infinity keeps it, both padded to six characters. Negative zero is
    // an ordinary number and prints with its sign.
    const float odd[] = {nan, -nan, inf, -inf, -0.0f, 1.0f};
    EXPECT_EQ(morvel::write_float_dump(sink, "odd.fff", odd, 6), 0);
    EXPECT_EQ(read_lines("odd.fff"),
              (std::vector<std::string>{"   nan", "   nan", "   inf", "  -inf", "-0.000000", "1.000000"}));

    const std::string missing = here + "/no-such-directory";
    // A single name of 2000 characters is longer than common file systems accept. The writer must
    // report -1, as it does for a missing directory, which it does not create.
    const std::string too_long = here + "/" + std::string(2000, 'x');
    EXPECT_EQ(morvel::write_u16_dump({true, missing.c_str()}, "u.fff", halves, 3), -1);
    EXPECT_EQ(morvel::write_u16_dump({true, too_long.c_str()}, "u.fff", halves, 3), -1);
    // A sink that is off counts as success: the call returns 0 and creates nothing, which is why
    // configuring with NO_DUMPS returns 0 too.
    EXPECT_EQ(morvel::write_u16_dump(morvel::NO_DUMPS, "off.fff", halves, 3), 0);
    EXPECT_FALSE(fs::exists("off.fff"));
}

}  // namespace
