// Pictures in and out of the tool: 8-bit RGB pictures read from PNG, JPEG, BMP
// and PPM files, the decoder's own bitmaps (bottom-up, 16, 24 or 32 bits per
// pixel, rows padded to 4 bytes) and the files written from them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "pictures/picture_file.h"

namespace morvel::cli {

// Top-down rows of R, G, B bytes, no padding: the encoder's own picture.
using RgbImage = encode::RgbPicture;

// The decoder's output as it lies in memory.
struct Bitmap {
    int width = 0;
    int height = 0;
    int depth = 24;  // 16 (5-5-5, bit 15 unused), 24 (B, G, R) or 32 (B, G, R, 0)
    std::vector<uint8_t> bytes;

    static std::size_t row_size(int width, int depth) {
        return (static_cast<std::size_t>(depth) * static_cast<std::size_t>(width) + 31) / 32 * 4;
    }
    std::size_t row_size() const { return row_size(width, depth); }
    // Picture row r counted from the top.
    const uint8_t *row(int r) const { return bytes.data() + static_cast<std::size_t>(height - 1 - r) * row_size(); }
};

enum class ImageFormat { png, bmp, ppm, jpeg };

// The output format named by a file's extension (.png, .bmp, .ppm), or a
// ToolError naming the extensions that are understood.
ImageFormat output_format_of(const std::filesystem::path &path);
const char *extension_of(ImageFormat format);

RgbImage to_rgb(const Bitmap &bitmap);
// Top-down B, G, R rows without padding, appended to out.
void append_bgr_rows(const Bitmap &bitmap, std::vector<uint8_t> &out);

std::vector<uint8_t> encode_png(const RgbImage &image);
std::vector<uint8_t> encode_ppm(const RgbImage &image);
// The bitmap exactly as the decoder wrote it, behind a BITMAPFILEHEADER and a
// BITMAPINFOHEADER.
std::vector<uint8_t> encode_bmp(const Bitmap &bitmap);
// The file bytes of the bitmap in the given output format.
std::vector<uint8_t> encode_picture_file(const Bitmap &bitmap, ImageFormat format);

// Reads a PNG, JPEG, BMP or PPM file, recognised by its first bytes.
RgbImage read_image(const std::filesystem::path &path);
RgbImage decode_image(const std::vector<uint8_t> &bytes, const std::string &name);

}  // namespace morvel::cli
