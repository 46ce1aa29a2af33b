// The rate control's diagnostic dump files: where they go, and the three
// writers that print an array one value per line.
#pragma once

#include <cstdint>

namespace morvel {

// The exports always dump into the current directory; our own programs may
// send the files elsewhere or write none.
struct DumpSink {
    bool enabled;
    const char *directory;  // null: the current directory
};

inline constexpr DumpSink CURRENT_DIRECTORY_DUMPS{true, nullptr};
inline constexpr DumpSink NO_DUMPS{false, nullptr};

// Each writer creates (or empties) the named file, prints count values and
// returns the result of closing it: 0, or -1 when the file could not be
// created or closed. A sink that is switched off writes nothing and returns 0.
int32_t write_float_dump(const DumpSink &sink, const char *name, const float *values, int32_t count);
int32_t write_u16_dump(const DumpSink &sink, const char *name, const uint16_t *values, int32_t count);
int32_t write_i32_dump(const DumpSink &sink, const char *name, const int32_t *values, int32_t count);

}  // namespace morvel
