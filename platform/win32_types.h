// What the library takes from the Windows platform: the bitmap header record
// and fixed local memory. On Windows these are the system's own; elsewhere the
// library defines the record with the same layout and a local-memory stand-in.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
// The Windows bitmap header, 40 bytes, little-endian.
struct BITMAPINFOHEADER {
    uint32_t biSize;
    int32_t biWidth;
    int32_t biHeight;
    uint16_t biPlanes;
    uint16_t biBitCount;
    uint32_t biCompression;
    uint32_t biSizeImage;
    int32_t biXPelsPerMeter;
    int32_t biYPelsPerMeter;
    uint32_t biClrUsed;
    uint32_t biClrImportant;
};
#endif

static_assert(sizeof(BITMAPINFOHEADER) == 40, "BITMAPINFOHEADER is 40 bytes");

namespace morvel::platform {

// A fixed block of local memory (LocalAlloc with LMEM_FIXED on Windows): it
// does not move while it is held. Contents are undefined. Null on failure.
void *local_alloc_fixed(std::size_t bytes);

// Gives back a block from local_alloc_fixed; null is ignored.
void local_free(void *block);

}  // namespace morvel::platform
