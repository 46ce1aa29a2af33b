/*
 * Turns decoded pictures into the bytes of an output stream, either raw BGR rows or YUV4MPEG2 with
 * a header and framed planes. takes_samples decides the path: 4:2:2 formats get their planes laid
 * out by sample_frame for the decoder to write into, and the others go through stream_frame from a
 * bitmap. stream_header gives the text that comes once before the frames, and grey_frame follows
 * the same two paths to make a plain frame. No state is kept here between calls.
 */
#include "cli/video_stream.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <numeric>

#include "cli/stream_colour_kernels.h"

namespace morvel::cli {
namespace {

constexpr char kFrameHeader[] = "FRAME\n";
// Leaves out the string's terminating zero, so 6 bytes are written before each frame.
constexpr std::size_t kFrameHeaderBytes = sizeof kFrameHeader - 1;

// y4m's samples above 8 bits are little-endian words, which the decoder
// writes in the machine's order.
static_assert(std::endian::native == std::endian::little);

std::size_t pixels_of(const StreamFormat &f) {
    return static_cast<std::size_t>(f.width) * static_cast<std::size_t>(f.height);
}

std::size_t chroma_of(const StreamFormat &f) {
    // Chroma is halved across only, with an odd width rounded up: 5 x 4 pixels have 3 * 4 = 12
    // samples in each chroma plane.
    return static_cast<std::size_t>((f.width + 1) / 2) * static_cast<std::size_t>(f.height);
}

}  // namespace

Ratio default_frame_rate(int height) {
    for (const int lines : {486, 480, 243, 240})
        if (height == lines) return {30000, 1001};
    return {25, 1};
}

bool takes_samples(const StreamFormat &format) {
    return format.kind == StreamKind::y4m && format.pixel_format != PixelFormat::yuv444p;
}

Ratio sample_aspect_ratio(int width, int height, const Ratio &display) {
    // The products are made in 64 bits because a 32-bit ratio times a side could overflow. For 720
    // x 576 shown at 4:3 they are 2304 and 2160, and dividing by 144 gives 16:15.
    const uint64_t num = uint64_t{display.num} * static_cast<uint64_t>(height);
    const uint64_t den = uint64_t{display.den} * static_cast<uint64_t>(width);
    const uint64_t g = std::gcd(num, den);
    return {static_cast<uint32_t>(num / g), static_cast<uint32_t>(den / g)};
}

std::string stream_header(const StreamFormat &format) {
    if (format.kind == StreamKind::raw) return {};
    const char *colour = format.pixel_format == PixelFormat::yuv444p   ? "C444"
                         : format.pixel_format == PixelFormat::yuv422p ? "C422"
                                                                       : "C422p10";
    return "YUV4MPEG2 W" + std::to_string(format.width) + " H" + std::to_string(format.height) + " F" + format.rate +
           " I" + format.interlace + " A" + ratio_text(format.sample_aspect) + " " + colour +
           " XCOLORRANGE=LIMITED\n";
}

void stream_frame(const StreamFormat &format, const Bitmap &bitmap, std::vector<uint8_t> &out) {
    const std::size_t n = pixels_of(format);
    const std::size_t w = static_cast<std::size_t>(format.width);
    if (format.kind == StreamKind::raw) {
        // The bitmap's rows are B, G, R already: top row first, no padding.
        out.resize(3 * n);
        // Copied row by row so that any padding the bitmap keeps after a row's 3 * w bytes stays
        // out of the stream.
        for (int r = 0; r < format.height; ++r)
            std::memcpy(out.data() + 3 * w * static_cast<std::size_t>(r), bitmap.row(r), 3 * w);
        return;
    }
    // Three full-size planes follow the header, which is 4:4:4; the 4:2:2 formats belong to
    // sample_frame.
    out.resize(kFrameHeaderBytes + 3 * n);
    std::memcpy(out.data(), kFrameHeader, kFrameHeaderBytes);
    uint8_t *y = out.data() + kFrameHeaderBytes;
    uint8_t *cb = y + n;
    uint8_t *cr = cb + n;
    const BgrToYCbCrRow convert = stream_colour_kernels().bgr_to_ycbcr_row;
    for (int r = 0; r < format.height; ++r) {
        const std::size_t at = w * static_cast<std::size_t>(r);
        convert(bitmap.row(r), static_cast<uint32_t>(w), y + at, cb + at, cr + at);
    }
}

void sample_frame(const StreamFormat &format, SamplePlanes &planes, std::vector<uint8_t> &out) {
    const std::size_t bytes = format.pixel_format == PixelFormat::yuv422p10 ? 2 : 1;
    const std::size_t n = pixels_of(format), c = chroma_of(format);
    out.resize(kFrameHeaderBytes + bytes * (n + 2 * c));
    std::memcpy(out.data(), kFrameHeader, kFrameHeaderBytes);
    uint8_t *y = out.data() + kFrameHeaderBytes;
    planes.bits = bytes == 2 ? 10 : 8;
    // The planes point into out, so out must not be resized or destroyed until the decoder has
    // filled them.
    planes.y = y;
    planes.u = y + bytes * n;
    planes.v = y + bytes * (n + c);
    // Strides count samples, not bytes, so they are the same for 8 and 10 bits; only the plane
    // offsets above are multiplied by the sample size.
    planes.y_stride = static_cast<std::size_t>(format.width);
    planes.u_stride = planes.v_stride = static_cast<std::size_t>((format.width + 1) / 2);
}

std::vector<uint8_t> grey_frame(const StreamFormat &format) {
    if (!takes_samples(format)) {
        Bitmap grey{format.width, format.height, 24, {}};
        grey.bytes.assign(grey.row_size() * static_cast<std::size_t>(format.height), 128);
        std::vector<uint8_t> out;
        stream_frame(format, grey, out);
        return out;
    }
    SamplePlanes planes;
    std::vector<uint8_t> out;
    sample_frame(format, planes, out);
    // The decoder's values for RGB 128: the chroma 0, the luma making 128.
    const uint32_t luma = sample_of(128.0f / kLumaGain - kLumaOffset, planes.bits);
    const uint32_t chroma = sample_of(0.0f, planes.bits);
    const std::size_t n = pixels_of(format), c = chroma_of(format);
    // The three planes lie end to end from planes.y, so one index covers them all: the first n
    // samples are luma, the remaining 2 * c are chroma.
    for (std::size_t i = 0; i < n + 2 * c; ++i) {
        const uint32_t s = i < n ? luma : chroma;
        if (planes.bits == 8) {
            static_cast<uint8_t *>(planes.y)[i] = static_cast<uint8_t>(s);
        } else {
            const uint16_t word = static_cast<uint16_t>(s);
            std::memcpy(static_cast<uint8_t *>(planes.y) + 2 * i, &word, 2);
        }
    }
    return out;
}

}  // namespace morvel::cli
