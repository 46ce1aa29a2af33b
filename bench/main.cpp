// The benchmark suite: every picture is coded (or read) before the first
// measurement, then Google Benchmark runs what the command line selects.
// Options of our own, taken off the command line before Google Benchmark
// sees it: --save_pictures=FOLDER writes every coded picture there,
// --pictures=FOLDER reads them from there instead of coding them.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "bench/pictures.h"
#include "bench/suite.h"
#include "platform/cpu_features.h"

namespace {

// Removes the option from argv when present and returns its value.
bool take_option(int &argc, char **argv, const char *name, std::string &value) {
    const size_t n = std::strlen(name);
    for (int k = 1; k < argc; ++k) {
        if (std::strncmp(argv[k], name, n) != 0 || argv[k][n] != '=') continue;
        value = argv[k] + n + 1;
        for (int j = k; j + 1 < argc; ++j) argv[j] = argv[j + 1];
        argc -= 1;
        return true;
    }
    return false;
}

}  // namespace

int main(int argc, char **argv) {
    using namespace morvel::bench;
    std::string folder;
    if (take_option(argc, argv, "--save_pictures", folder)) {
        use_picture_folder(folder, true);
    } else if (take_option(argc, argv, "--pictures", folder)) {
        use_picture_folder(folder, false);
    }
    std::fprintf(stderr, "morvel_bench: photograph %s; vector level %s\n", photo_source().c_str(),
                 morvel::simd_name(morvel::best_simd_level()));
    SuiteOptions options;
    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    for (int t = 1; t < cores; t *= 2) options.thread_counts.push_back(t);
    options.thread_counts.push_back(cores > 0 ? cores : 1);
    register_decode_benchmarks(options);
    register_kernel_benchmarks();
    register_stage_benchmarks();
    register_utility_benchmarks();
#if MORVEL_BENCH_CODING
    register_encode_benchmarks();
    register_stream_benchmarks();
    register_video_benchmarks(options);
#endif
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
