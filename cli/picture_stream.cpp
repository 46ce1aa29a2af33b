/*
 * Cuts picture files off the front of an input one at a time, learning where each ends from its
 * own headers. read_picture_file looks at the first bytes without taking them and picks the
 * format's reader, which looks ahead and takes bytes in turn through a Picture; that collects them
 * and turns a short or senseless file into a ToolError. A reader leaves the input just past its
 * picture, so that the next call starts on the next one. What it needs from a looked-at span it
 * reads before the next take.
 */
#include "cli/picture_stream.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>

#include "cli/tool_error.h"

namespace morvel::cli {
namespace {

// As much as a picture file may hold (the same limit as a picture read whole).
constexpr std::size_t kMaxPictureBytes = std::size_t{1} << 30;
constexpr std::size_t kChunk = std::size_t{1} << 16;

uint32_t be32(const uint8_t *p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}
uint32_t be16(const uint8_t *p) {
    return uint32_t{p[0]} << 8 | p[1];
}
uint32_t le32(const uint8_t *p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
uint32_t le16(const uint8_t *p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8;
}

// Reads exactly n bytes of the picture, or throws that it is cut short.
class Picture {
  public:
    Picture(InputBuffer &in, std::size_t number, const char *format, FramedPicture &out)
        : in_(in), what_(in.name() + ": picture " + std::to_string(number) + ": " + format), out_(out) {}
    // The limit covers all the bytes gathered for this picture so far and is tested before
    // reading, so that a huge length in a header is refused without waiting for its bytes.
    void take(std::size_t n) {
        if (out_.bytes.size() + n > kMaxPictureBytes)
            throw ToolError(what_ + " file larger than the " + std::to_string(kMaxPictureBytes) +
                            " bytes this command reads");
        if (in_.read(n, out_.bytes) < n) cut_short();
    }
    // The next n bytes without taking them, all of them or a ToolError.
    std::span<const uint8_t> look(std::size_t n) {
        const std::span<const uint8_t> bytes = in_.peek(n);
        if (bytes.size() < n) cut_short();
        return bytes;
    }
    [[noreturn]] void cut_short() const { throw ToolError(what_ + " file cut short: the input ends inside it"); }
    [[noreturn]] void damaged(const std::string &why) const { throw ToolError(what_ + " file damaged: " + why); }
    InputBuffer &in() { return in_; }

  private:
    InputBuffer &in_;
    std::string what_;
    FramedPicture &out_;
};

void read_png(Picture &p, FramedPicture &out) {
    // The signature's 8 bytes, the first chunk's length and type (8) and IHDR's 13 bytes of data:
    // the type is at 12, the width at 16, the height at 20.
    const std::span<const uint8_t> head = p.look(8 + 8 + 13);
    if (std::string(head.begin() + 12, head.begin() + 16) != "IHDR") p.damaged("it does not begin with IHDR");
    out.size = {std::min<uint32_t>(be32(head.data() + 16), INT32_MAX),
                std::min<uint32_t>(be32(head.data() + 20), INT32_MAX)};
    p.take(8);
    for (;;) {
        const std::span<const uint8_t> chunk = p.look(8);
        const uint32_t length = be32(chunk.data());
        if (length > 0x7FFFFFFFu) p.damaged("a chunk length above 2^31 - 1");
        const bool last = std::equal(chunk.begin() + 4, chunk.end(), "IEND");
        // The length counts the data alone; the length field, type and CRC add 12, so IHDR takes
        // 25 bytes and an empty IEND 12.
        p.take(12 + std::size_t{length});
        if (last) return;
    }
}

void read_bmp(Picture &p, FramedPicture &out) {
    const std::span<const uint8_t> head = p.look(34);
    const uint32_t file_size = le32(head.data() + 2);
    const uint32_t pixel_offset = le32(head.data() + 10);
    const auto width = static_cast<int32_t>(le32(head.data() + 18));
    const auto height = static_cast<int32_t>(le32(head.data() + 22));
    const uint32_t depth = le16(head.data() + 28);
    const uint32_t compression = le32(head.data() + 30);
    // A negative height marks rows stored top first, so -576 means 576 rows. INT32_MIN has no
    // positive counterpart that std::abs could return.
    out.size = size_of(width, height == INT32_MIN ? INT32_MAX : std::abs(height));
    // An uncompressed bitmap ends after its rows, whatever the file header
    // says; a compressed one where the file header says.
    uint64_t end = file_size;
    if (compression == 0 && width > 0 && depth > 0 && depth <= 32) {
        // Rows are padded to whole 4-byte words: 7 pixels of 24 bits are 168 bits, and (168 + 31)
        // / 32 * 4 = 24 bytes. With both sides at most 2^31 - 1 and the depth at most 32, the sum
        // below stays under 2^64.
        const uint64_t row = (uint64_t{depth} * static_cast<uint64_t>(width) + 31) / 32 * 4;
        end = uint64_t{pixel_offset} + row * static_cast<uint64_t>(out.size.height);
    }
    if (end < 54 || end > kMaxPictureBytes) p.damaged("its headers give it " + std::to_string(end) + " bytes");
    p.take(static_cast<std::size_t>(end));
}

void read_ppm(Picture &p, FramedPicture &out) {
    // The header is read again from its start over a longer window until it
    // is whole; comments may make it long.
    for (std::size_t window = 64;; window *= 2) {
        const std::span<const uint8_t> bytes = p.in().peek(window);
        PpmHeader h;
        const PpmHeaderRead read = read_ppm_header(bytes, h);
        if (read == PpmHeaderRead::kWhole) {
            if (h.maxval == 0 || h.maxval > 65535) p.damaged("the maximum value " + std::to_string(h.maxval));
            out.size = {static_cast<uint32_t>(h.width), static_cast<uint32_t>(h.height)};
            // Sides of at most 2^24 keep the product within 64 bits. 720x576 needs 1244160 bytes
            // at a maximum value of 255 and twice that above it.
            const uint64_t samples = h.width * h.height * 3 * (h.maxval > 255 ? 2 : 1);
            if (samples > kMaxPictureBytes)
                p.damaged(std::to_string(h.width) + "x" + std::to_string(h.height) + " pixels");
            p.take(h.samples_at + static_cast<std::size_t>(samples));
            return;
        }
        if (read == PpmHeaderRead::kDamaged) p.damaged("its header is not three numbers");
        // Fewer bytes than asked for means that the input has ended, and a longer window would
        // show nothing new.
        if (bytes.size() < window) p.cut_short();
        if (window >= kChunk) p.damaged("its header is longer than " + std::to_string(kChunk) + " bytes");
    }
}

bool is_frame_marker(uint8_t m) {
    return (m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC);
}

// Takes entropy-coded data up to the next marker (which it leaves): a 0xFF
// followed by anything but a stuffed 0, a restart marker or another 0xFF.
void take_scan(Picture &p) {
    for (;;) {
        const std::span<const uint8_t> bytes = p.in().peek(kChunk);
        if (bytes.empty()) p.cut_short();
        const auto ff = std::find(bytes.begin(), bytes.end(), uint8_t{0xFF});
        if (ff != bytes.begin()) {
            p.take(static_cast<std::size_t>(ff - bytes.begin()));
            continue;
        }
        const uint8_t m = p.look(2)[1];
        if (m == 0x00 || (m >= 0xD0 && m <= 0xD7)) {
            p.take(2);
        } else if (m == 0xFF) {
            // Only the first 0xFF goes, since the second may begin a marker: of FF FF D9, FF D9 is
            // left.
            p.take(1);
        } else {
            return;
        }
    }
}

void read_jpeg(Picture &p, FramedPicture &out) {
    p.take(2);  // SOI
    for (;;) {
        const std::span<const uint8_t> marker = p.look(2);
        if (marker[0] != 0xFF) p.damaged("no marker where a segment should begin");
        const uint8_t m = marker[1];
        if (m == 0xFF) {  // fill byte
            p.take(1);
            continue;
        }
        if (m == 0xD9) {  // EOI
            p.take(2);
            return;
        }
        if (m == 0x01 || (m >= 0xD0 && m <= 0xD7)) {
            p.take(2);
            continue;
        }
        const std::span<const uint8_t> segment = p.look(4);
        // The length counts its own two bytes but not the marker's, hence the 2 added when the
        // segment is taken.
        const uint32_t length = be16(segment.data() + 2);
        if (length < 2) p.damaged("a segment length below 2");
        if (is_frame_marker(m)) {
            // After the marker and the length come one byte of precision, then the height at 5 and
            // the width at 7.
            const std::span<const uint8_t> frame = p.look(2 + 7);
            out.size = {be16(frame.data() + 7), be16(frame.data() + 5)};
        }
        // Taking the segment whole also passes over a thumbnail inside it, whose own end marker
        // would otherwise end the picture.
        p.take(2 + std::size_t{length});
        // Scan data has no length of its own, so its end must be searched for; a progressive
        // picture comes here once for each scan.
        if (m == 0xDA) take_scan(p);
    }
}

}  // namespace

// Starts after the two magic bytes, which read_picture_file has checked. "P6\n720 576\n255\n"
// gives samples_at 15. kCutShort means that more bytes could still settle it, so the caller may
// try again with a longer span; the header counts only after kWhole.
PpmHeaderRead read_ppm_header(std::span<const uint8_t> bytes, PpmHeader &header) {
    std::size_t at = 2;
    uint64_t *numbers[3] = {&header.width, &header.height, &header.maxval};
    for (uint64_t *number : numbers) {
        while (at < bytes.size()) {
            if (bytes[at] == '#') {
                while (at < bytes.size() && bytes[at] != '\n') ++at;
            } else if (std::isspace(bytes[at])) {
                ++at;
            } else {
                break;
            }
        }
        if (at >= bytes.size()) return PpmHeaderRead::kCutShort;
        if (!std::isdigit(bytes[at])) return PpmHeaderRead::kDamaged;
        *number = 0;
        // Capped at every digit, so that no run of digits can overflow.
        while (at < bytes.size() && std::isdigit(bytes[at]))
            *number = std::min<uint64_t>(*number * 10 + (bytes[at++] - '0'), uint64_t{1} << 24);
    }
    // One white space character ends the header.
    if (at >= bytes.size()) return PpmHeaderRead::kCutShort;
    // Exactly one is passed over, as the first sample byte may itself have a white space value.
    if (!std::isspace(bytes[at])) return PpmHeaderRead::kDamaged;
    header.samples_at = at + 1;
    return PpmHeaderRead::kWhole;
}

bool read_picture_file(InputBuffer &in, std::size_t number, FramedPicture &out) {
    out.bytes.clear();
    out.size = {};
    const std::span<const uint8_t> head = in.peek(4);
    if (head.empty()) return false;
    const auto starts_with = [&](std::initializer_list<uint8_t> magic) {
        return head.size() >= magic.size() && std::equal(magic.begin(), magic.end(), head.begin());
    };
    if (starts_with({0x89, 'P', 'N', 'G'})) {
        Picture p(in, number, "PNG", out);
        read_png(p, out);
    } else if (starts_with({0xFF, 0xD8, 0xFF})) {
        Picture p(in, number, "JPEG", out);
        read_jpeg(p, out);
    } else if (starts_with({'B', 'M'})) {
        Picture p(in, number, "BMP", out);
        read_bmp(p, out);
    } else if (starts_with({'P', '6'})) {
        Picture p(in, number, "PPM", out);
        read_ppm(p, out);
    } else {
        throw ToolError(in.name() + ": " + (number == 1 ? std::string() : "picture " + std::to_string(number) + ": ") +
                        "not a YUV4MPEG2 stream or a PNG, JPEG, BMP or binary PPM (P6) picture");
    }
    return true;
}

}  // namespace morvel::cli
