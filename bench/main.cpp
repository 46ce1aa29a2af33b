// The benchmark suite: every picture is coded before the first measurement,
// then Google Benchmark runs what the command line selects.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <thread>

#include "bench/pictures.h"
#include "bench/suite.h"
#include "platform/cpu_features.h"

int main(int argc, char **argv) {
    using namespace morvel::bench;
    std::fprintf(stderr, "morvel_bench: photograph %s; vector level %s\n", photo_source().c_str(),
                 morvel::simd_name(morvel::best_simd_level()));
    SuiteOptions options;
    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    for (int t = 1; t < cores; t *= 2) options.thread_counts.push_back(t);
    options.thread_counts.push_back(cores > 0 ? cores : 1);
    register_decode_benchmarks(options);
    register_kernel_benchmarks();
    register_utility_benchmarks();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
