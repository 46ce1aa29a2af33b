#include "cli/y4m_input.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <optional>
#include <cstring>
#include <string_view>

#include "cli/tool_error.h"
#include "encode/colour.h"
#include "format/colour.h"

namespace morvel::cli {
namespace {

// The samples of 16-bit layouts are little-endian words.
static_assert(std::endian::native == std::endian::little, "y4m samples are read in the machine's order");

constexpr std::string_view kSignature = "YUV4MPEG2";
constexpr std::string_view kFrameTag = "FRAME";
// Far beyond what any writer puts in a header, so that a stream without
// line ends is refused soon.
constexpr std::size_t kMaxHeaderBytes = 4096;
// Larger sides are refused before any sample memory is taken.
constexpr int kMaxSide = 16384;
constexpr std::size_t kMaxFrameBytes = std::size_t{1} << 30;

struct Layout {
    std::string_view tag;
    ChromaLayout chroma;
    ChromaSiting siting;
    int bits;
    bool alpha;
};

// Every layout ffmpeg's muxer writes but 4:1:1, and the plain 420 the format
// describes.
constexpr Layout kLayouts[] = {
    {"420jpeg", ChromaLayout::k420, ChromaSiting::kBetweenRows, 8, false},
    {"420", ChromaLayout::k420, ChromaSiting::kBetweenRows, 8, false},
    {"420mpeg2", ChromaLayout::k420, ChromaSiting::kBetweenRows, 8, false},
    {"420paldv", ChromaLayout::k420, ChromaSiting::kOnUpperRow, 8, false},
    {"422", ChromaLayout::k422, ChromaSiting::kBetweenRows, 8, false},
    {"444", ChromaLayout::k444, ChromaSiting::kBetweenRows, 8, false},
    {"444alpha", ChromaLayout::k444, ChromaSiting::kBetweenRows, 8, true},
    {"mono", ChromaLayout::kMono, ChromaSiting::kBetweenRows, 8, false},
};

bool find_layout(std::string_view tag, Y4mFormat &format) {
    for (const Layout &l : kLayouts) {
        if (l.tag != tag) continue;
        format.chroma = l.chroma;
        format.siting = l.siting;
        format.bits = l.bits;
        format.alpha = l.alpha;
        return true;
    }
    // The deeper forms: 420p10, 422p16, mono10, ... (9 to 16 bits).
    const std::pair<std::string_view, ChromaLayout> deep[] = {{"420p", ChromaLayout::k420},
                                                              {"422p", ChromaLayout::k422},
                                                              {"444p", ChromaLayout::k444},
                                                              {"mono", ChromaLayout::kMono}};
    for (const auto &[prefix, chroma] : deep) {
        if (!tag.starts_with(prefix)) continue;
        const std::string_view digits = tag.substr(prefix.size());
        int bits = 0;
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), bits);
        if (error != std::errc() || end != digits.data() + digits.size() || bits < 9 || bits > 16) return false;
        format.chroma = chroma;
        format.siting = ChromaSiting::kBetweenRows;
        format.bits = bits;
        return true;
    }
    return false;
}

bool side_of(std::string_view text, int &side) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos || text.size() > 9) return false;
    std::from_chars(text.data(), text.data() + text.size(), side);
    return side >= 1 && side <= kMaxSide;
}

// The line the input continues with, without its line end; a ToolError
// saying `what` is cut short when no line end comes. Read ahead a little at a
// time, so that a stream of small frames is not held up waiting for more.
std::string_view header_line(InputBuffer &in, const std::string &what) {
    for (std::size_t window = 128;; window *= 2) {
        const std::span<const uint8_t> bytes = in.peek(std::min(window, kMaxHeaderBytes));
        const auto end = std::find(bytes.begin(), bytes.end(), uint8_t{'\n'});
        if (end != bytes.end())
            return {reinterpret_cast<const char *>(bytes.data()), static_cast<std::size_t>(end - bytes.begin())};
        if (bytes.size() < std::min(window, kMaxHeaderBytes))
            throw ToolError(in.name() + ": " + what + " is cut short");
        if (window >= kMaxHeaderBytes)
            throw ToolError(in.name() + ": " + what + " has no line end within " + std::to_string(kMaxHeaderBytes) +
                            " bytes");
    }
}

// The full range (0 to 2^bits - 1, chroma around 2^(bits - 1)) on the
// encoder's studio scale: luma 0 to the top is 16 to 235 at 8 bits, chroma
// 224 steps for the range's top.
struct FullRange {
    float luma_scale, luma_offset, chroma_scale, chroma_offset;
    explicit FullRange(int bits) {
        const float top = static_cast<float>((1u << bits) - 1);
        luma_scale = 219.0f / top;
        luma_offset = 16.0f - kSampleOffset;
        chroma_scale = 224.0f / top;
        chroma_offset = -static_cast<float>(1u << (bits - 1)) * chroma_scale;
    }
};

// A row of samples as plane values.
void row_values(const uint8_t *samples, const Y4mFormat &format, bool chroma, int count, float *out) {
    if (!format.full_range) {
        encode::studio_samples_to_plane(samples, format.bits, count, out);
        return;
    }
    const FullRange range(format.bits);
    const float scale = chroma ? range.chroma_scale : range.luma_scale;
    const float offset = chroma ? range.chroma_offset : range.luma_offset;
    for (int i = 0; i < count; ++i) {
        uint16_t s = samples[i];
        if (format.bits > 8) std::memcpy(&s, samples + 2 * static_cast<std::size_t>(i), 2);
        out[i] = static_cast<float>(s) * scale + offset;
    }
}

// The 4:2:0 chroma rows (source rows first, first + 2, ... or every row) made
// into the chroma of the luma rows of the same field: each luma row i takes
// the chroma at (i - offset) / 2 chroma rows, between the two nearest, the
// nearest alone beyond the ends.
void upsample_rows(const std::vector<float> &source, int width, int first, int step, int source_rows, float offset,
                   float *plane, int out_first, int out_rows) {
    for (int i = 0; i < out_rows; ++i) {
        const float at = std::clamp((static_cast<float>(i) - offset) * 0.5f, 0.0f, static_cast<float>(source_rows - 1));
        const int below = static_cast<int>(at);
        const int above = std::min(below + 1, source_rows - 1);
        const float t = at - static_cast<float>(below);
        const float *a = source.data() + static_cast<std::size_t>(first + below * step) * width;
        const float *b = source.data() + static_cast<std::size_t>(first + above * step) * width;
        float *dst = plane + static_cast<std::size_t>(out_first + i * step) * width;
        for (int x = 0; x < width; ++x) dst[x] = t == 0.0f ? a[x] : a[x] + t * (b[x] - a[x]);
    }
}

void upsample_420(const Y4mFormat &format, const std::vector<float> &source, std::vector<float> &plane) {
    const int width = format.chroma_width();
    const int rows = format.chroma_height();
    if (format.interlace == 'p') {
        const float offset = format.siting == ChromaSiting::kOnUpperRow ? 0.0f : 0.5f;
        upsample_rows(source, width, 0, 1, rows, offset, plane.data(), 0, format.height);
        return;
    }
    // Interlaced 4:2:0: chroma row j belongs to field j % 2 (top first), and
    // lies a quarter of the way from the top field's rows 2k to 2k + 1, three
    // quarters of the way for the bottom field, unless it is on the upper row.
    for (int f = 0; f < 2 && f < format.height; ++f) {
        const int source_rows = (rows - f + 1) / 2;
        const int out_rows = (format.height - f + 1) / 2;
        const float offset = format.siting == ChromaSiting::kOnUpperRow ? 0.0f : f == 0 ? 0.25f : 0.75f;
        // A frame of one chroma row gives its bottom field the top's.
        upsample_rows(source, width, source_rows > 0 ? f : 0, 2, std::max(source_rows, 1), offset, plane.data(), f,
                      out_rows);
    }
}

// Moves every row down one, the first taking the third, as ffmpeg's
// fieldorder filter turns top field first into bottom field first.
void move_down_a_row(std::vector<float> &plane, int width, int height) {
    if (height < 2) return;
    const std::size_t w = static_cast<std::size_t>(width);
    std::vector<float> third(plane.begin() + std::min(2, height - 1) * w,
                             plane.begin() + (std::min(2, height - 1) + 1) * w);
    std::copy_backward(plane.begin(), plane.end() - w, plane.end());
    std::copy(third.begin(), third.end(), plane.begin());
}

}  // namespace

int Y4mFormat::chroma_width() const {
    switch (chroma) {
        case ChromaLayout::k420:
        case ChromaLayout::k422:
            return (width + 1) / 2;
        case ChromaLayout::k444:
            return width;
        case ChromaLayout::kMono:
            break;
    }
    return 0;
}

int Y4mFormat::chroma_height() const {
    if (chroma == ChromaLayout::kMono) return 0;
    return chroma == ChromaLayout::k420 ? (height + 1) / 2 : height;
}

std::size_t Y4mFormat::frame_bytes() const {
    const std::size_t luma = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    const std::size_t samples = luma * (alpha ? 2 : 1) + 2 * static_cast<std::size_t>(chroma_width()) * chroma_height();
    return samples * (bits > 8 ? 2 : 1);
}

bool is_y4m_signature(std::span<const uint8_t> bytes) {
    return bytes.size() > kSignature.size() && std::equal(kSignature.begin(), kSignature.end(), bytes.begin()) &&
           (bytes[kSignature.size()] == ' ' || bytes[kSignature.size()] == '\n');
}

Y4mFormat read_y4m_header(InputBuffer &in) {
    const std::string_view line = header_line(in, "the YUV4MPEG2 stream header");
    const std::string &name = in.name();
    if (!line.starts_with(kSignature)) throw ToolError(name + ": not a YUV4MPEG2 stream");
    Y4mFormat format;
    bool has_width = false, has_height = false;
    std::string_view rest = line.substr(kSignature.size());
    while (!rest.empty()) {
        const std::size_t space = rest.find(' ');
        const std::string_view token = rest.substr(0, space);
        rest = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
        if (token.empty()) continue;
        const std::string_view value = token.substr(1);
        switch (token[0]) {
            case 'W':
            case 'H': {
                const bool width = token[0] == 'W';
                if (!side_of(value, width ? format.width : format.height))
                    throw ToolError(name + ": the stream header's " + (width ? "width" : "height") + " \"" +
                                    std::string(token) + "\" is not a number from 1 to " + std::to_string(kMaxSide));
                (width ? has_width : has_height) = true;
                break;
            }
            case 'I':
                if (value == "p" || value == "?") {
                    format.interlace = 'p';
                } else if (value == "t" || value == "b") {
                    format.interlace = value[0];
                } else if (value == "m") {
                    throw ToolError(name +
                                    ": frames of mixed field order (Im) are not read: bring them to one "
                                    "order first (ffmpeg -vf fieldorder=bff)");
                } else {
                    throw ToolError(name + ": the field order \"" + std::string(token) + "\" is not Ip, It or Ib");
                }
                break;
            case 'C':
                if (!find_layout(value, format))
                    throw ToolError(name + ": the colour layout C" + std::string(value) +
                                    " is not supported (4:2:0, 4:2:2, 4:4:4 and mono at 8 to 16 bits are): "
                                    "convert it first, e.g. with ffmpeg -pix_fmt yuv422p");
                format.layout = value;
                break;
            case 'X':
                if (value.starts_with("COLORRANGE=")) {
                    const std::string_view range = value.substr(11);
                    if (range == "FULL") {
                        format.full_range = true;
                    } else if (range == "LIMITED") {
                        format.full_range = false;
                    } else {
                        throw ToolError(name + ": the colour range \"" + std::string(range) +
                                        "\" is not FULL or LIMITED");
                    }
                }
                break;
            case 'F':
                // Field files keep no rate: it is read only to say so when
                // it is not the one a decode of the pictures assumes.
                if (const std::optional<Ratio> rate = parse_ratio(std::string(value), false)) format.rate = *rate;
                break;
            default:  // the aspect ratio, comments: nothing the fields keep
                break;
        }
    }
    if (!has_width || !has_height)
        throw ToolError(name + ": the YUV4MPEG2 stream header gives no " +
                        (has_width    ? "height (H)"
                         : has_height ? "width (W)"
                                      : "size (W and H)"));
    const std::size_t luma = static_cast<std::size_t>(format.width) * static_cast<std::size_t>(format.height);
    if (luma > kMaxFrameBytes / 8)
        throw ToolError(name + ": frames of " + std::to_string(format.width) + "x" + std::to_string(format.height) +
                        " are larger than this command reads");
    in.skip(line.size() + 1);
    return format;
}

bool read_y4m_frame(InputBuffer &in, const Y4mFormat &format, std::size_t number, std::vector<uint8_t> &samples) {
    if (in.at_end()) return false;
    const std::string picture = in.name() + ": picture " + std::to_string(number);
    const std::span<const uint8_t> tag = in.peek(kFrameTag.size() + 1);
    if (tag.size() < kFrameTag.size() + 1 || !std::equal(kFrameTag.begin(), kFrameTag.end(), tag.begin()) ||
        (tag.back() != '\n' && tag.back() != ' ')) {
        if (tag.size() <= kFrameTag.size() && std::equal(tag.begin(), tag.end(), kFrameTag.begin()))
            throw ToolError(picture + ": the input ends inside its frame header");
        throw ToolError(picture + ": no FRAME header where it should begin (the stream is damaged)");
    }
    // Frame parameters, which ffmpeg does not write, change nothing here.
    const std::string_view line = header_line(in, "picture " + std::to_string(number) + "'s frame header");
    in.skip(line.size() + 1);
    samples.clear();
    const std::size_t want = format.frame_bytes();
    const std::size_t got = in.read(want, samples);
    if (got < want)
        throw ToolError(picture + ": the input ends inside the frame, after " + std::to_string(got) + " of its " +
                        std::to_string(want) + " bytes");
    return true;
}

void y4m_frame_planes(const Y4mFormat &format, std::span<const uint8_t> samples, YuvPicture &p,
                      bool bottom_field_first) {
    const bool full_chroma = format.chroma == ChromaLayout::k444;
    reshape_yuv_picture(p, format.width, format.height, full_chroma, format.interlace != 'p');
    const std::size_t sample_bytes = format.bits > 8 ? 2 : 1;
    const uint8_t *at = samples.data();
    const auto plane = [&](float *out, int width, int rows, bool chroma) {
        for (int r = 0; r < rows; ++r) {
            row_values(at, format, chroma, width, out + static_cast<std::size_t>(r) * width);
            at += static_cast<std::size_t>(width) * sample_bytes;
        }
    };
    plane(p.y.data(), format.width, format.height, false);
    switch (format.chroma) {
        case ChromaLayout::kMono:
            std::fill(p.u.begin(), p.u.end(), 0.0f);  // neutral
            std::fill(p.v.begin(), p.v.end(), 0.0f);
            break;
        case ChromaLayout::k422:
        case ChromaLayout::k444:
            plane(p.u.data(), format.chroma_width(), format.height, true);
            plane(p.v.data(), format.chroma_width(), format.height, true);
            break;
        case ChromaLayout::k420: {
            std::vector<float> rows(static_cast<std::size_t>(format.chroma_width()) * format.chroma_height());
            for (std::vector<float> *out : {&p.u, &p.v}) {
                plane(rows.data(), format.chroma_width(), format.chroma_height(), true);
                upsample_420(format, rows, *out);
            }
            break;
        }
    }
    if (format.interlace == 't' && bottom_field_first) {
        move_down_a_row(p.y, p.width, p.height);
        move_down_a_row(p.u, p.chroma_width(), p.height);
        move_down_a_row(p.v, p.chroma_width(), p.height);
    }
}

}  // namespace morvel::cli
