// The benchmark suite's parts, registered by its main.
#pragma once

#include <vector>

namespace morvel::bench {

struct SuiteOptions {
    std::vector<int> thread_counts;  // for the batch decodes: 1 up to the cores
};

void register_decode_benchmarks(const SuiteOptions &options);
void register_kernel_benchmarks();
void register_utility_benchmarks();

}  // namespace morvel::bench
