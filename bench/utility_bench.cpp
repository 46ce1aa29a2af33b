// The byte-order and audio conversions beside memcpy of the same bytes: the
// bytes each call writes (for the mu-law calls, the 16-bit samples, whichever
// way they go).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/suite.h"
#include "morvel.h"

namespace morvel::bench {
namespace {

// Sizes in 32-bit words: a recording block in the first-level cache, one in
// the second-level cache, and one beyond every cache.
constexpr int32_t kWordCounts[] = {2048, 65536, 4194304};

// The bytes come from a linear congruential generator with a fixed seed, its arithmetic wrapping
// modulo 2^32, so each call gives the same sequence for a given size and runs stay comparable. The
// top byte of x is used because the low bits of such a generator repeat after short periods. From
// 12345 the first step leaves x at 87628868, and its top byte is 5.
std::vector<uint8_t> noise(size_t bytes) {
    std::vector<uint8_t> v(bytes);
    uint32_t x = 12345;
    for (uint8_t &b : v) b = static_cast<uint8_t>((x = x * 1664525u + 1013904223u) >> 24);
    return v;
}

// Call this after the timed loop: the total is the iterations run times the bytes of one.
void count_bytes(benchmark::State &run, size_t bytes) {
    run.SetBytesProcessed(static_cast<int64_t>(run.iterations()) * static_cast<int64_t>(bytes));
}

void bench_memcpy(benchmark::State &run, size_t bytes) {
    const std::vector<uint8_t> src = noise(bytes);
    std::vector<uint8_t> dst(bytes);
    for (auto _ : run) {
        std::memcpy(dst.data(), src.data(), bytes);
        // Together these two make the copied bytes count as used. Without them the compiler could
        // drop the copy, since nothing reads dst.
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    count_bytes(run, bytes);
}

// The count is in 32-bit words, so both buffers hold four bytes for each.
void bench_swap_word(benchmark::State &run, int32_t words) {
    const std::vector<uint8_t> src = noise(4u * words);
    std::vector<uint8_t> dst(4u * words);
    for (auto _ : run) benchmark::DoNotOptimize(swap_word(src.data(), dst.data(), words));
    count_bytes(run, 4u * words);
}

void bench_copy_word(benchmark::State &run, int32_t words) {
    const std::vector<uint8_t> src = noise(4u * words);
    std::vector<uint8_t> dst(4u * words);
    for (auto _ : run) benchmark::DoNotOptimize(copy_word(src.data(), dst.data(), words));
    count_bytes(run, 4u * words);
}

// 4 * words codes, 4 * words samples.
void bench_ulaw2linear(benchmark::State &run, int32_t words, bool swapped) {
    const std::vector<uint8_t> codes = noise(4u * words);
    std::vector<int16_t> samples(4u * words);
    for (auto _ : run) {
        // The two calls measure their length differently: the swapping one in 32-bit words of
        // codes, the plain one in single codes. For 2048 words both convert 8192 codes.
        if (swapped)
            g711_ulaw2linear_swap_word(codes.data(), samples.data(), words);
        else
            g711_ulaw2linear(codes.data(), samples.data(), 4 * words);
        benchmark::DoNotOptimize(samples.data());
        benchmark::ClobberMemory();
    }
    // Each word holds four codes, which become four 16-bit samples, hence eight bytes.
    count_bytes(run, 8u * words);
}

void bench_linear2ulaw(benchmark::State &run, int32_t words) {
    const std::vector<uint8_t> bytes = noise(8u * words);
    std::vector<int16_t> samples(4u * words);
    // Copying the noise bytewise fills the samples with arbitrary 16-bit patterns without reading
    // a byte buffer through an int16_t pointer.
    std::memcpy(samples.data(), bytes.data(), bytes.size());
    std::vector<uint8_t> codes(4u * words);
    for (auto _ : run) {
        // The codes are the output here, although they come first as in the opposite conversion.
        g711_linear2ulaw_swap_word(codes.data(), samples.data(), words);
        benchmark::DoNotOptimize(codes.data());
        benchmark::ClobberMemory();
    }
    // This counts the samples read, twice the bytes of codes written, so that the rate compares
    // with the 8n memcpy.
    count_bytes(run, 8u * words);
}

}  // namespace

void register_utility_benchmarks() {
    // Each size registers two memcpy baselines: 4n beside the word swap and copy, 8n beside the
    // mu-law calls.
    for (int32_t words : kWordCounts) {
        char text[16];
        std::snprintf(text, sizeof text, "/%d", static_cast<int>(words));
        const std::string n = text;
        benchmark::RegisterBenchmark(("bytes/memcpy-4n" + n).c_str(),
                                     [=](benchmark::State &r) { bench_memcpy(r, 4u * words); });
        benchmark::RegisterBenchmark(("bytes/swap_word" + n).c_str(),
                                     [=](benchmark::State &r) { bench_swap_word(r, words); });
        benchmark::RegisterBenchmark(("bytes/copy_word" + n).c_str(),
                                     [=](benchmark::State &r) { bench_copy_word(r, words); });
        benchmark::RegisterBenchmark(("bytes/memcpy-8n" + n).c_str(),
                                     [=](benchmark::State &r) { bench_memcpy(r, 8u * words); });
        benchmark::RegisterBenchmark(("bytes/g711_ulaw2linear" + n).c_str(),
                                     [=](benchmark::State &r) { bench_ulaw2linear(r, words, false); });
        benchmark::RegisterBenchmark(("bytes/g711_ulaw2linear_swap_word" + n).c_str(),
                                     [=](benchmark::State &r) { bench_ulaw2linear(r, words, true); });
        benchmark::RegisterBenchmark(("bytes/g711_linear2ulaw_swap_word" + n).c_str(),
                                     [=](benchmark::State &r) { bench_linear2ulaw(r, words); });
    }
}

}  // namespace morvel::bench
