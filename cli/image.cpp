// Picture files: PNG through libspng, JPEG through TurboJPEG, BMP and PPM
// written and read here.
#include "cli/image.h"

#include <spng.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "cli/files.h"
#include "cli/picture_stream.h"
#include "cli/tool_error.h"

namespace morvel::cli {
namespace {

// Larger inputs are refused before any pixel memory is taken.
constexpr int kMaxInputSide = 16384;
// A 24-bit BMP or 8-bit PPM at the full 16384 by 16384 holds 805,306,368 sample bytes and fits
// below this 1 GiB. The same picture as a 32-bit BMP takes exactly 1 GiB of pixels, so its headers
// push it over.
constexpr std::size_t kMaxImageFileBytes = std::size_t{1} << 30;

// Repeats the top three bits in the low end, so that the range is filled at both ends: 0 stays 0,
// 31 gives 248 | 7 = 255 and 16 gives 128 | 4 = 132. A plain shift would stop at 248. v must be at
// most 31.
uint8_t expand_5_bits(unsigned v) {
    return static_cast<uint8_t>((v << 3) | (v >> 2));
}

// Low byte first, whatever the byte order of the machine; bits above the sixteenth are dropped.
void put_le16(std::vector<uint8_t> &out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void put_le32(std::vector<uint8_t> &out, uint32_t v) {
    put_le16(out, v & 0xFFFF);
    put_le16(out, v >> 16);
}

uint32_t get_le16(const uint8_t *p) {
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8);
}
// Built from single bytes, so p needs no alignment; the caller must have checked that four bytes
// are there.
uint32_t get_le32(const uint8_t *p) {
    return get_le16(p) | (get_le16(p + 2) << 16);
}

// Takes 64-bit sides so that an unsigned 32-bit width or a negated BMP height arrives with its
// value intact. Each decoder calls it before blank_image, so a header claiming a huge picture
// costs no pixel memory, and the narrowing to int that follows cannot lose anything.
void check_input_size(const std::string &name, const char *format, int64_t width, int64_t height) {
    if (width <= 0 || height <= 0 || width > kMaxInputSide || height > kMaxInputSide)
        throw ToolError(name + ": " + format + " picture size " + std::to_string(width) + "x" + std::to_string(height) +
                        " is not supported (1 to " + std::to_string(kMaxInputSide) + " per side)");
}

RgbImage blank_image(int width, int height) {
    RgbImage image;
    image.width = width;
    image.height = height;
    // Widened before multiplying, so the product is not computed in int. The samples start as
    // zero, which is black.
    image.rgb.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
    return image;
}

// Reads the header, checks the size and only then decodes. The context reads straight from bytes,
// which must outlive it. Whatever the file's colour type, the result is 8-bit RGB; an alpha
// channel is dropped, not blended.
RgbImage decode_png(const std::vector<uint8_t> &bytes, const std::string &name) {
    std::unique_ptr<spng_ctx, void (*)(spng_ctx *)> ctx(spng_ctx_new(0), spng_ctx_free);
    if (!ctx) throw std::bad_alloc();
    spng_set_image_limits(ctx.get(), kMaxInputSide, kMaxInputSide);
    // At most 16 MiB for one chunk and 64 MiB for all the chunks kept, so that metadata cannot
    // take memory out of proportion to the picture.
    spng_set_chunk_limits(ctx.get(), std::size_t{1} << 24, std::size_t{1} << 26);
    spng_set_png_buffer(ctx.get(), bytes.data(), bytes.size());
    spng_ihdr ihdr{};
    int error = spng_get_ihdr(ctx.get(), &ihdr);
    std::size_t size = 0;
    if (!error) error = spng_decoded_image_size(ctx.get(), SPNG_FMT_RGB8, &size);
    if (error) throw ToolError(name + ": not a readable PNG file (" + spng_strerror(error) + ")");
    check_input_size(name, "PNG", ihdr.width, ihdr.height);
    RgbImage image = blank_image(static_cast<int>(ihdr.width), static_cast<int>(ihdr.height));
    // libspng writes size bytes into rgb, so the two must agree exactly: three bytes per pixel and
    // no row padding.
    if (size != image.rgb.size()) throw ToolError(name + ": unexpected PNG layout");
    error = spng_decode_image(ctx.get(), image.rgb.data(), size, SPNG_FMT_RGB8, 0);
    if (error) throw ToolError(name + ": damaged PNG file (" + spng_strerror(error) + ")");
    return image;
}

RgbImage decode_jpeg(const std::vector<uint8_t> &bytes, const std::string &name) {
    std::unique_ptr<void, int (*)(tjhandle)> tj(tjInitDecompress(), tjDestroy);
    if (!tj) throw std::bad_alloc();
    int width = 0, height = 0, subsampling = 0, colourspace = 0;
    const auto size = static_cast<unsigned long>(bytes.size());
    if (tjDecompressHeader3(tj.get(), bytes.data(), size, &width, &height, &subsampling, &colourspace) != 0)
        throw ToolError(name + ": not a readable JPEG file (" + tjGetErrorStr2(tj.get()) + ")");
    check_input_size(name, "JPEG", width, height);
    RgbImage image = blank_image(width, height);
    // The pitch of 0 means rows packed at width * 3 bytes, the layout of RgbImage. A nonzero
    // result may also be a mere warning, with a picture decoded as far as possible; only a fatal
    // error refuses the file.
    if (tjDecompress2(tj.get(), bytes.data(), size, image.rgb.data(), width, 0, height, TJPF_RGB, TJFLAG_ACCURATEDCT) !=
            0 &&
        tjGetErrorCode(tj.get()) == TJERR_FATAL)
        throw ToolError(name + ": damaged JPEG file (" + tjGetErrorStr2(tj.get()) + ")");
    return image;
}

// Handles both row orders and the padding of stored rows, and gives top-down RGB. The fields are
// read at fixed offsets, counted from the start of the file.
RgbImage decode_bmp(const std::vector<uint8_t> &bytes, const std::string &name) {
    // 14 bytes of file header and 40 of picture header: past this check, all the fixed offsets
    // below lie inside the file.
    if (bytes.size() < 54) throw ToolError(name + ": truncated BMP file");
    const uint8_t *p = bytes.data();
    const uint32_t pixel_offset = get_le32(p + 10);
    const uint32_t header_size = get_le32(p + 14);
    const auto width = static_cast<int32_t>(get_le32(p + 18));
    const auto raw_height = static_cast<int32_t>(get_le32(p + 22));
    const uint32_t depth = get_le16(p + 28);
    const uint32_t compression = get_le32(p + 30);
    // Tested before depth and compression, because the 12-byte header is laid out differently and
    // the values read above would mean nothing.
    if (header_size < 40) throw ToolError(name + ": BMP files with the old 12-byte header are not supported");
    if (compression != 0 || (depth != 16 && depth != 24 && depth != 32))
        throw ToolError(name +
                        ": only uncompressed BMP files of 16, 24 or 32 bits per pixel are supported (this "
                        "one has " +
                        std::to_string(depth) + " bits, compression " + std::to_string(compression) + ")");
    const bool top_down = raw_height < 0;
    // A negative height marks rows stored top first. It is widened before the sign changes, since
    // -2147483648 has no positive counterpart in 32 bits.
    const int64_t height = top_down ? -int64_t{raw_height} : raw_height;
    check_input_size(name, "BMP", width, height);
    // Stored rows are padded to 4 bytes: 5 pixels of 24 bits take 15 bytes and fill a row of 16.
    // The size check above guarantees a width of at least 1, so the division below is never by
    // zero.
    const std::size_t row = Bitmap::row_size(width, static_cast<int>(depth));
    // Compares whole rows available with rows needed. The offset is tested first, as the unsigned
    // subtraction would wrap if it lay past the end of the file.
    if (pixel_offset > bytes.size() || (bytes.size() - pixel_offset) / row < static_cast<std::size_t>(height))
        throw ToolError(name + ": truncated BMP file");
    RgbImage image = blank_image(width, static_cast<int>(height));
    for (int r = 0; r < image.height; ++r) {
        // Output row 0 is the top one: the first stored row of a top-down file, the last one of a
        // bottom-up file.
        const uint8_t *src = p + pixel_offset + row * static_cast<std::size_t>(top_down ? r : image.height - 1 - r);
        uint8_t *dst = image.rgb.data() + static_cast<std::size_t>(r) * image.width * 3;
        for (int x = 0; x < image.width; ++x, dst += 3) {
            if (depth == 16) {
                // Bits 10 to 14 are red, 5 to 9 green and 0 to 4 blue; bit 15 is ignored. 0x7C00
                // is thus full red: 255, 0, 0.
                const uint32_t v = get_le16(src + 2 * x);
                dst[0] = expand_5_bits((v >> 10) & 31);
                dst[1] = expand_5_bits((v >> 5) & 31);
                dst[2] = expand_5_bits(v & 31);
            } else {
                // At 32 bits the fourth byte is skipped, not taken as alpha.
                const uint8_t *s = src + static_cast<std::size_t>(x) * (depth / 8);
                dst[0] = s[2];
                dst[1] = s[1];
                dst[2] = s[0];
            }
        }
    }
    return image;
}

RgbImage decode_ppm(const std::vector<uint8_t> &bytes, const std::string &name) {
    PpmHeader header;
    if (read_ppm_header(bytes, header) != PpmHeaderRead::kWhole) throw ToolError(name + ": damaged PPM header");
    const uint64_t width = header.width, height = header.height;
    const auto maxval = static_cast<uint32_t>(header.maxval);
    const std::size_t at = header.samples_at;
    if (maxval == 0 || maxval > 65535) throw ToolError(name + ": PPM maximum value " + std::to_string(maxval));
    check_input_size(name, "PPM", width, height);
    RgbImage image = blank_image(static_cast<int>(width), static_cast<int>(height));
    // A maximum of 255 or less means one byte per sample; above that, two bytes with the high one
    // first, unlike the little-endian BMP fields.
    const std::size_t sample_bytes = maxval < 256 ? 1 : 2;
    if ((bytes.size() - at) / sample_bytes < image.rgb.size()) throw ToolError(name + ": truncated PPM file");
    for (std::size_t i = 0; i < image.rgb.size(); ++i) {
        const uint8_t *s = bytes.data() + at + i * sample_bytes;
        const uint32_t v = sample_bytes == 1 ? s[0] : (uint32_t{s[0]} << 8) | s[1];
        // Scales to 0..255 with rounding to nearest. With a maximum of 1023, 512 gives (130560 +
        // 511) / 1023 = 128; with 255 each value stays as it is. A sample above the maximum is
        // clamped, or it could pass 255 and wrap in the cast. The largest sum, 65535 * 255 +
        // 32767, fits in 32 bits.
        image.rgb[i] = static_cast<uint8_t>((std::min(v, maxval) * 255 + maxval / 2) / maxval);
    }
    return image;
}

}  // namespace

// Case does not matter: "A.PNG" is a PNG. A path without an extension, and .jpg too, is refused as
// a usage error; ImageFormat::jpeg is never returned.
ImageFormat output_format_of(const std::filesystem::path &path) {
    std::string ext = path.extension().string();
    // tolower is undefined for negative values, which a plain char may hold for bytes outside
    // ASCII.
    for (char &c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext == ".png") return ImageFormat::png;
    if (ext == ".bmp") return ImageFormat::bmp;
    if (ext == ".ppm") return ImageFormat::ppm;
    throw ToolError(path.string() + ": the output format is taken from the extension: .png, .bmp or .ppm", kExitUsage);
}

const char *extension_of(ImageFormat format) {
    switch (format) {
        case ImageFormat::png:
            return ".png";
        case ImageFormat::bmp:
            return ".bmp";
        case ImageFormat::ppm:
            return ".ppm";
        case ImageFormat::jpeg:
            return ".jpg";
    }
    return "";
}

// The bitmap's bytes must hold height rows of row_size() bytes, at a depth of 16, 24 or 32.
// bitmap.row(r) counts from the top, which turns the bottom-up storage over; src restarts at each
// row to step past the padding, while dst runs on because the RGB rows have none.
RgbImage to_rgb(const Bitmap &bitmap) {
    RgbImage image = blank_image(bitmap.width, bitmap.height);
    uint8_t *dst = image.rgb.data();
    for (int r = 0; r < bitmap.height; ++r) {
        const uint8_t *src = bitmap.row(r);
        for (int x = 0; x < bitmap.width; ++x, dst += 3) {
            if (bitmap.depth == 16) {
                const uint32_t v = get_le16(src + 2 * x);
                dst[0] = expand_5_bits((v >> 10) & 31);
                dst[1] = expand_5_bits((v >> 5) & 31);
                dst[2] = expand_5_bits(v & 31);
            } else {
                const uint8_t *s = src + static_cast<std::size_t>(x) * (bitmap.depth / 8);
                dst[0] = s[2];
                dst[1] = s[1];
                dst[2] = s[0];
            }
        }
    }
    return image;
}

// Goes through to_rgb, which settles depth, row order and padding, then swaps red and blue. What
// out already holds is kept, so pictures can be gathered one behind another.
void append_bgr_rows(const Bitmap &bitmap, std::vector<uint8_t> &out) {
    const RgbImage rgb = to_rgb(bitmap);
    const std::size_t start = out.size();
    out.resize(start + rgb.rgb.size());
    for (std::size_t i = 0; i < rgb.rgb.size(); i += 3) {
        out[start + i] = rgb.rgb[i + 2];
        out[start + i + 1] = rgb.rgb[i + 1];
        out[start + i + 2] = rgb.rgb[i];
    }
}

std::vector<uint8_t> encode_png(const RgbImage &image) {
    std::unique_ptr<spng_ctx, void (*)(spng_ctx *)> ctx(spng_ctx_new(SPNG_CTX_ENCODER), spng_ctx_free);
    if (!ctx) throw std::bad_alloc();
    // Must be set before encoding: the PNG is then collected in memory, to be fetched by
    // spng_get_png_buffer.
    spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1);
    // Batches write thousands of pictures: zlib level 3 with the Paeth
    // filter alone takes a third of the time of the defaults (level 6, every
    // filter tried on every row) for files about a tenth larger.
    spng_set_option(ctx.get(), SPNG_IMG_COMPRESSION_LEVEL, 3);
    spng_set_option(ctx.get(), SPNG_FILTER_CHOICE, SPNG_FILTER_CHOICE_PAETH);
    spng_ihdr ihdr{};
    ihdr.width = static_cast<uint32_t>(image.width);
    ihdr.height = static_cast<uint32_t>(image.height);
    ihdr.bit_depth = 8;
    ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR;
    int error = spng_set_ihdr(ctx.get(), &ihdr);
    if (!error)
        error = spng_encode_image(ctx.get(), image.rgb.data(), image.rgb.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
    std::size_t length = 0;
    void *buffer = error ? nullptr : spng_get_png_buffer(ctx.get(), &length, &error);
    if (!buffer) throw ToolError(std::string("PNG encoding failed: ") + spng_strerror(error));
    std::vector<uint8_t> out(static_cast<uint8_t *>(buffer), static_cast<uint8_t *>(buffer) + length);
    // libspng hands this buffer over to the caller; freeing the context does not release it.
    std::free(buffer);
    return out;
}

// A 2 by 1 picture gives the 11 header bytes "P6\n2 1\n255\n" and then 6 samples, 17 bytes in all.
// RgbImage rows are already in PPM order, so they are copied whole.
std::vector<uint8_t> encode_ppm(const RgbImage &image) {
    const std::string header = "P6\n" + std::to_string(image.width) + " " + std::to_string(image.height) + "\n255\n";
    std::vector<uint8_t> out(header.begin(), header.end());
    out.insert(out.end(), image.rgb.begin(), image.rgb.end());
    return out;
}

// For a 5 by 2 bitmap at 24 bits, two rows of 16 bytes make 32 bytes of pixels: the file size
// field says 86 and the pixel offset 54.
std::vector<uint8_t> encode_bmp(const Bitmap &bitmap) {
    constexpr uint32_t kHeaders = 14 + 40;
    std::vector<uint8_t> out;
    out.reserve(kHeaders + bitmap.bytes.size());
    // BITMAPFILEHEADER
    out.push_back('B');
    out.push_back('M');
    put_le32(out, kHeaders + static_cast<uint32_t>(bitmap.bytes.size()));
    // Two reserved 16-bit fields, written as one zero.
    put_le32(out, 0);
    put_le32(out, kHeaders);
    // BITMAPINFOHEADER: uncompressed, bottom-up (positive height); at 16 bits
    // the uncompressed layout is the decoder's 5-5-5.
    put_le32(out, 40);
    put_le32(out, static_cast<uint32_t>(bitmap.width));
    put_le32(out, static_cast<uint32_t>(bitmap.height));
    put_le16(out, 1);
    put_le16(out, static_cast<uint32_t>(bitmap.depth));
    put_le32(out, 0);
    put_le32(out, static_cast<uint32_t>(bitmap.bytes.size()));
    put_le32(out, 2835);  // 72 dots per inch
    put_le32(out, 2835);
    put_le32(out, 0);
    put_le32(out, 0);
    // Copied without conversion: Bitmap already has the row order, padding and B, G, R order of a
    // BMP.
    out.insert(out.end(), bitmap.bytes.begin(), bitmap.bytes.end());
    return out;
}

// BMP keeps the bitmap's own depth and rows; the other formats go through to_rgb.
std::vector<uint8_t> encode_picture_file(const Bitmap &bitmap, ImageFormat format) {
    switch (format) {
        case ImageFormat::bmp:
            return encode_bmp(bitmap);
        case ImageFormat::ppm:
            return encode_ppm(to_rgb(bitmap));
        case ImageFormat::png:
        case ImageFormat::jpeg:
            break;
    }
    return encode_png(to_rgb(bitmap));
}

// The content decides, not the file name; name serves only in messages. An input shorter than a
// signature does not match it, so an empty one ends at the last error.
RgbImage decode_image(const std::vector<uint8_t> &bytes, const std::string &name) {
    auto starts_with = [&](std::initializer_list<uint8_t> magic) {
        return bytes.size() >= magic.size() && std::equal(magic.begin(), magic.end(), bytes.begin());
    };
    if (starts_with({0x89, 'P', 'N', 'G'})) return decode_png(bytes, name);
    if (starts_with({0xFF, 0xD8, 0xFF})) return decode_jpeg(bytes, name);
    if (starts_with({'B', 'M'})) return decode_bmp(bytes, name);
    if (starts_with({'P', '6'})) return decode_ppm(bytes, name);
    throw ToolError(name + ": not a PNG, JPEG, BMP or binary PPM (P6) file");
}

RgbImage read_image(const std::filesystem::path &path) {
    return decode_image(read_file(path, kMaxImageFileBytes), path.string());
}

}  // namespace morvel::cli
