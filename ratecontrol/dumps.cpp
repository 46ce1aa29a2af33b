// The dump writers: one file per array, "%6.6f" for floats and "%d" for
// integers, one value per line, opened with mode "w". C libraries spell the
// values that are not numbers each their own way (glibc "-nan" for a NaN with
// its sign bit set, others "nan" or "1.#QNAN0"): those are printed here as
// "nan", "inf" and "-inf", at the same width, so that every build writes the
// same text.
#include "ratecontrol/dumps.h"

#include <cmath>
#include <cstddef>
#include <cstdio>

namespace morvel {
namespace {

// Directory and file name must fit here; a longer path cannot take a dump.
constexpr std::size_t MAX_DUMP_PATH = 1024;

std::FILE *open_dump(const DumpSink &sink, const char *name) {
    if (sink.directory == nullptr) return std::fopen(name, "w");
    char path[MAX_DUMP_PATH];
    const int length = std::snprintf(path, sizeof path, "%s/%s", sink.directory, name);
    if (length < 0 || static_cast<std::size_t>(length) >= sizeof path) return nullptr;
    return std::fopen(path, "w");
}

void print_float(std::FILE *file, float v) {
    if (std::isnan(v))
        std::fputs("   nan\n", file);
    else if (std::isinf(v))
        std::fputs(v > 0 ? "   inf\n" : "  -inf\n", file);
    else
        std::fprintf(file, "%6.6f\n", static_cast<double>(v));
}

template <typename T, typename Print>
int32_t write_dump(const DumpSink &sink, const char *name, const T *values, int32_t count, Print print) {
    if (!sink.enabled) return 0;
    std::FILE *file = open_dump(sink, name);
    if (file == nullptr) return EOF;
    for (int32_t i = 0; i < count; ++i) print(file, values[i]);
    return std::fclose(file);
}

}  // namespace

int32_t write_float_dump(const DumpSink &sink, const char *name, const float *values, int32_t count) {
    return write_dump(sink, name, values, count, print_float);
}

int32_t write_u16_dump(const DumpSink &sink, const char *name, const uint16_t *values, int32_t count) {
    return write_dump(sink, name, values, count,
                      [](std::FILE *f, uint16_t v) { std::fprintf(f, "%d\n", static_cast<int>(v)); });
}

int32_t write_i32_dump(const DumpSink &sink, const char *name, const int32_t *values, int32_t count) {
    return write_dump(sink, name, values, count,
                      [](std::FILE *f, int32_t v) { std::fprintf(f, "%d\n", static_cast<int>(v)); });
}

}  // namespace morvel
