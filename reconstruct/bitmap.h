// Colour conversion of the coefficient planes (BT.601) into the caller's
// bottom-up 16, 24 or 32-bit bitmap.
#pragma once

#include <array>
#include <cstdint>

#include "format/colour.h"
#include "platform/win32_types.h"
#include "reconstruct/planes.h"

namespace morvel {

// Output byte of a rounded colour value from -256 to 511, indexed by the
// value + 256: 1 up to 0, the value itself from 1 to 254, 254 from 255 on.
inline constexpr std::array<uint8_t, 768> ClampTable = [] {
    std::array<uint8_t, 768> t{};
    for (int i = 0; i < 768; ++i) {
        const int value = i - 256;
        t[i] = static_cast<uint8_t>(value <= 0 ? 1 : value >= 255 ? 254 : value);
    }
    return t;
}();

// The depths the writer writes; any other writes nothing.
constexpr bool is_output_depth(uint32_t depth) {
    return depth == 16 || depth == 24 || depth == 32;
}

// Bytes of one bitmap row: whole 32-bit words.
constexpr uint32_t bitmap_row_size(uint32_t width, uint32_t depth) {
    return (depth * width + 31) / 32 * 4;
}

struct PixelBgr {
    uint8_t b, g, r;
};

// One colour value to its byte: rounded half away from zero, then through
// ClampTable. Any float is accepted; NaN gives 1.
uint8_t clamp_colour(float value);

// One pixel, step by step: the reference of the row converters.
PixelBgr convert_pixel(float y, float u, float v);

// Where the plane rows go: plane row i to picture row first_row + i *
// row_step, counting from the top (plain pictures: 0 and 1; the two fields of
// a full frame: 1 and 2, then 0 and 2).
struct FieldRows {
    int32_t first_row;
    int32_t row_step;
};

// Writes the first plane_rows rows of the planes (fewer where the picture
// ends) at `depth` bits per pixel into the bitmap whose size is the low 16
// bits of header.biWidth and header.biHeight; any depth but 16, 24 and 32
// writes nothing. Padding bytes and bit 15 of 16-bit pixels keep what the
// buffer held. With the processor's row converters
// (reconstruct/bitmap_kernels.h).
void write_bitmap(const CoefficientPlanes &planes, int32_t plane_rows, uint32_t depth, const BITMAPINFOHEADER &header,
                  void *bits, FieldRows rows = {0, 1});

// Completes a full frame whose second field is missing: picture row 2i
// repeats row 2i + 1 (the row below it), keeping its own padding and, at 16
// bits, its own bit 15.
void repeat_rows_below(uint32_t depth, const BITMAPINFOHEADER &header, void *bits);

}  // namespace morvel
