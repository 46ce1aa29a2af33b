// The decode as a host makes it: morvel.dll loaded by name, convertvb called
// through its decorated export on the library-wide state. Win32 suite only; natively decode/ours is the
// library's own code already.
#include "bench/suite.h"

#if defined(_WIN32)
#include <windows.h>

#include <cstdio>
#include <vector>

#include "morvel.h"
#include "reconstruct/bitmap.h"
#endif

namespace morvel::bench {

#if defined(_WIN32)
namespace {

using ConvertVb = decltype(&::convertvb);

ConvertVb module_convertvb() {
    static const ConvertVb fn = [] {
        HMODULE module = LoadLibraryA("morvel.dll");
        FARPROC p = module != nullptr ? GetProcAddress(module, "_convertvb@20") : nullptr;
        if (p == nullptr) std::fprintf(stderr, "morvel_bench: morvel.dll or its _convertvb@20 not found\n");
        return reinterpret_cast<ConvertVb>(reinterpret_cast<void *>(p));
    }();
    return fn;
}

void decode_module(benchmark::State &run, const CodedPicture &c) {
    const ConvertVb convertvb = module_convertvb();
    if (convertvb == nullptr) {
        run.SkipWithError("morvel.dll not loaded");
        return;
    }
    // Kept from run to run, so that only the calls themselves take page
    // faults (bench/compare.py counts them from outside: the process's own
    // count stays 0 under Wine).
    static std::vector<uint8_t> bits(bitmap_row_size(720, 24) * 576);
    const uint32_t type = 0;  // 720 x 576
    const uint32_t size = static_cast<uint32_t>(4 * c.words.size());
    for (auto _ : run) {
        if (convertvb(c.words.data(), bits.data(), size, type, 24) != 0) run.SkipWithError("convertvb failed");
        benchmark::DoNotOptimize(bits.data());
    }
    count_pictures(run, c, c.bpp);
}

}  // namespace

void register_module_decode(const std::string &tail, const CodedPicture &c) {
    if (c.width != 720 || c.height != 576) return;  // the one picture type of the suite's sizes
    benchmark::RegisterBenchmark(("decode/dll/" + tail).c_str(),
                                 [&c](benchmark::State &run) { decode_module(run, c); })
        ->Unit(benchmark::kMillisecond);
}
#else
void register_module_decode(const std::string &, const CodedPicture &) {}
#endif

}  // namespace morvel::bench
