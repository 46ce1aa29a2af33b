// The benchmark suite's parts, registered by its main.
#pragma once

#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/pictures.h"
#include "platform/cpu_features.h"

namespace morvel::bench {

struct SuiteOptions {
    std::vector<int> thread_counts;  // for the batch decodes: 1 up to the cores
};

void register_decode_benchmarks(const SuiteOptions &options);
void register_kernel_benchmarks();
void register_stage_benchmarks();
void register_utility_benchmarks();
// Native builds: the encoder against tjCompress2, its stages and kernels.
void register_encode_benchmarks();
// Native builds: the tool's field streams per stream format, and ffmpeg's FFV1.
void register_stream_benchmarks();
// Native builds: the tool's encode of a video, whole commands, and ffmpeg's
// FFV1 beside it.
void register_video_benchmarks(const SuiteOptions &options);

// The decode through the module a host loads (morvel.dll's convertvb, in the
// win32 suite; nothing natively, where decode/ours is the library itself):
// registered as "decode/dll/" + tail.
void register_module_decode(const std::string &tail, const CodedPicture &c);

// The kernels a benchmark of a stage's kernels runs: for variant -1 the
// plain references, otherwise the record of SimdLevel `variant`.
template <typename Kernels>
Kernels variant_kernels(int variant, Kernels (*references)(), Kernels (*for_level)(SimdLevel)) {
    return variant < 0 ? references() : for_level(static_cast<SimdLevel>(variant));
}

// Pictures, fields per second and the compressed rate of a decode run.
void count_pictures(benchmark::State &run, const CodedPicture &c, double bpp);

}  // namespace morvel::bench
