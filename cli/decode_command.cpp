// morvel decode FIELD...: each field file decodes on a worker thread with its
// own decoder; pictures are written as each is done, while reports (and
// stream frames) come out in input order.
#include "cli/decode_command.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/arguments.h"
#include "cli/batch.h"
#include "cli/field_decoder.h"
#include "cli/field_file.h"
#include "cli/files.h"
#include "cli/image.h"
#include "cli/picture_type.h"
#include "cli/tool_error.h"
#include "cli/video_stream.h"

namespace morvel::cli {
namespace {

namespace fs = std::filesystem;

struct DecodeOptions {
    std::vector<std::string> inputs;
    std::string output;
    std::string out_dir;
    std::string format = "png";
    bool format_given = false;
    uint32_t type = 0;
    std::string size;  // WxH instead of a type
    int depth = 24;
    unsigned jobs = 0;
    bool y4m = false;
    bool raw = false;
    bool native_order = false;
    std::string fps;
    std::string aspect = "4:3";
    std::string compare;
    bool keep_partial = false;
    bool quiet = false;
    bool no_progress = false;
};

struct Decoded {
    std::string output;          // the file written, if any
    std::vector<uint8_t> frame;  // the stream frame, if streaming
    std::size_t field_bytes = 0;
    double seconds = 0;
    std::optional<double> psnr;
    std::string partial;  // what is missing from a full frame kept with --keep-partial
    std::string warning;  // a band whose data was cut short
};

// The format of the picture file OUT: its extension's, or --format's for a
// stream (standard output, a FIFO, a device) and, when --format is given,
// for an OUT without one of the extensions.
ImageFormat format_of(const DecodeOptions &o, const std::string &output) {
    if (o.format_given || is_stream_output(output)) {
        try {
            return output_format_of(output);
        } catch (const ToolError &) {
            return output_format_of("x." + o.format);
        }
    }
    return output_format_of(output);
}

// The file each input decodes to; empty when streaming.
std::vector<std::string> output_names(const DecodeOptions &o) {
    if (o.y4m || o.raw) return std::vector<std::string>(o.inputs.size());
    if (!o.output.empty()) {
        if (o.inputs.size() != 1)
            throw ToolError(
                "-o names one output but there are " + std::to_string(o.inputs.size()) + " inputs; use --out-dir DIR",
                kExitUsage);
        format_of(o, o.output);
        return {o.output};
    }
    const std::string ext = extension_of(output_format_of("x." + o.format));
    std::vector<std::string> names;
    std::map<std::string, std::string> taken;
    for (const std::string &input : o.inputs) {
        if (input == "-")
            throw ToolError("--out-dir names each picture after its input, and standard input has no name: use -o",
                            kExitUsage);
        const std::string name = (fs::path(o.out_dir) / fs::path(input).stem()).string() + ext;
        const auto [at, fresh] = taken.emplace(name, input);
        if (!fresh) throw ToolError(input + " and " + at->second + " would both decode to " + name, kExitUsage);
        names.push_back(name);
    }
    return names;
}

// 25 frames per second for the 576-line pictures and their fields, 30000/1001
// for the 486 and 480-line ones.
std::string default_rate(const DecodeOptions &o, const PictureSize &size) {
    if (o.size.empty()) return (o.type & 0xFFu) <= 4 ? "25:1" : "30000:1001";
    for (const int lines : {486, 480, 243, 240})
        if (size.height == lines) return "30000:1001";
    return "25:1";
}

std::string parse_rate(const std::string &text) {
    if (const std::optional<Ratio> rate = parse_ratio(text, true)) return ratio_text(*rate);
    throw ToolError("--fps takes N or N:D, whole numbers from 1 to 2147483647 (e.g. 25 or 30000:1001), not \"" +
                        text + "\"",
                    kExitUsage);
}

Ratio parse_aspect(const std::string &text, const PictureSize &size) {
    const std::optional<Ratio> display = parse_ratio(text, false);
    if (display) {
        const Ratio sample = sample_aspect_ratio(size.width, size.height, *display);
        if (sample.num <= INT32_MAX && sample.den <= INT32_MAX) return sample;
    }
    throw ToolError("--aspect takes the display aspect ratio W:H (e.g. 4:3 or 16:9), not \"" + text + "\"",
                    kExitUsage);
}

PictureSize picture_size_of(const DecodeOptions &o) {
    if (o.size.empty()) return picture_size_of_type(o.type);
    const PictureSize size = parse_size(o.size);
    if (!is_decodable(size))
        throw ToolError("--size " + o.size + ": the decoder takes 6 to 800 by 6 to 600", kExitUsage);
    return size;
}

std::string report_line(const std::string &input, const Decoded &d, const PictureSize &size, int depth) {
    char text[256];
    const double bpp = 8.0 * static_cast<double>(d.field_bytes) / (static_cast<double>(size.width) * size.height);
    std::snprintf(text, sizeof text, ": %dx%d, %d bits per pixel, from %zu bytes (%.3f bits per output pixel), %.1f ms",
                  size.width, size.height, depth, d.field_bytes, bpp, d.seconds * 1000.0);
    std::string line = input + (d.output.empty() ? "" : " -> " + d.output) + text;
    if (!d.partial.empty()) line += ", " + d.partial;
    if (d.psnr) {
        char p[64];
        std::snprintf(p, sizeof p, ", PSNR %.2f dB", *d.psnr);
        line += p;
    }
    return line;
}

void run_decode(const DecodeOptions &o) {
    if (o.y4m && o.raw) throw ToolError("--y4m and --raw both write to standard output: choose one", kExitUsage);
    const bool streaming = o.y4m || o.raw;
    if (!streaming && o.output.empty() && o.out_dir.empty())
        throw ToolError("say where the pictures go: -o OUT, --out-dir DIR, --y4m or --raw", kExitUsage);
    if (streaming && o.depth != 24)
        throw ToolError("--y4m and --raw streams are made from 24-bit pictures; leave out --depth", kExitUsage);
    if (streaming) refuse_terminal_output("-", o.y4m ? "the --y4m stream" : "the --raw stream");
    if (!o.output.empty()) refuse_terminal_output(o.output, "a picture file");
    refuse_repeated_standard_input(o.inputs);
    const PictureSize size = picture_size_of(o);
    const std::vector<std::string> outputs = output_names(o);
    std::vector<std::string> inputs = o.inputs;
    if (!o.compare.empty()) inputs.push_back(o.compare);
    refuse_output_over_input(inputs, streaming ? std::vector<std::string>{"-"} : outputs);
    if (!o.out_dir.empty()) fs::create_directories(o.out_dir);
    // Pictures written to standard output leave it to them alone.
    std::FILE *const reports = !o.output.empty() && is_standard_output(o.output) ? stderr : stdout;

    const WordOrder order = o.native_order ? WordOrder::native : WordOrder::big_endian;
    std::optional<RgbImage> reference;
    if (!o.compare.empty()) {
        reference = read_image(o.compare);
        if (reference->width != size.width || reference->height != size.height)
            throw ToolError(input_name(o.compare) + " is " + size_text(reference->width, reference->height) +
                            ", the fields decode at " + size_text(size.width, size.height));
    }
    StreamFormat stream;
    if (streaming) {
        stream.kind = o.y4m ? StreamKind::y4m : StreamKind::raw;
        stream.width = size.width;
        stream.height = size.height;
        stream.rate = o.fps.empty() ? default_rate(o, size) : parse_rate(o.fps);
        stream.sample_aspect = parse_aspect(o.aspect, size);
        // A full frame holds its first field in the odd rows counted from
        // the top, which is the lower field.
        stream.interlace = is_full_frame(size) ? 'b' : 'p';
        const std::string header = stream_header(stream);
        write_stdout(std::span(reinterpret_cast<const uint8_t *>(header.data()), header.size()));
    }

    const std::function<std::unique_ptr<FieldDecoder>()> make_decoder = [] { return std::make_unique<FieldDecoder>(); };
    const std::function<Decoded(FieldDecoder &, std::size_t)> job = [&](FieldDecoder &decoder, std::size_t i) {
        Decoded d;
        const std::vector<uint32_t> words = read_field_file(o.inputs[i], order);
        d.field_bytes = words.size() * 4;
        const auto start = std::chrono::steady_clock::now();
        const Bitmap bitmap =
            decoder.decode(words, size, o.depth, o.keep_partial ? &d.partial : nullptr, &d.warning);
        d.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (reference) d.psnr = encode::psnr(to_rgb(bitmap), *reference);
        if (streaming) {
            d.frame = stream_frame(stream, bitmap);
        } else {
            d.output = outputs[i];
            write_file(d.output, encode_picture_file(bitmap, format_of(o, d.output)));
        }
        return d;
    };

    const std::function<void(std::size_t, Decoded &, Progress &)> use = [&](std::size_t i, Decoded &d,
                                                                            Progress &progress) {
        if (!d.warning.empty()) progress.print_line("morvel: warning: " + input_name(o.inputs[i]) + ": " + d.warning, stderr);
        if (streaming) {
            if (!d.partial.empty()) progress.print_line(failure_line(o.inputs[i], d.partial), stderr);
            write_stdout(d.frame);
        } else if (!o.quiet) {
            progress.print_line(report_line(o.inputs[i], d, size, o.depth), reports);
        }
    };
    const std::size_t failed =
        run_inputs(o.inputs, worker_count(o.jobs, o.inputs.size()), !o.no_progress, make_decoder, job, use);
    fail_if_any(failed, o.inputs.size(), "fields", "decoded");
}

}  // namespace

void add_decode_command(CLI::App &app) {
    auto o = std::make_shared<DecodeOptions>();
    CLI::App *sub = app.add_subcommand(
        "decode",
        "decode field files (compressed words, most significant byte first) to PNG, BMP or PPM pictures, or to a "
        "YUV4MPEG2 or raw BGR stream on standard output");
    sub->add_option("FIELD", o->inputs,
                    "field files; several decode in parallel, reported in this order. \"-\" reads standard "
                    "input; a FIFO or another stream is read to its end (a FIFO waits for a writer, as with "
                    "any Unix tool)")
        ->type_name("")
        ->required();
    CLI::Option *out = sub->add_option("-o,--output", o->output,
                                       "the picture file of a single input; its extension (.png, .bmp, .ppm) "
                                       "chooses the format. \"-\" (standard output), a FIFO or a device is "
                                       "written as a stream (format from --format); a symlink is written "
                                       "through")
                           ->type_name("OUT");
    CLI::Option *dir = sub->add_option("--out-dir", o->out_dir,
                                       "write each input's picture into DIR under the input's name, with the "
                                       "extension of --format (created if missing)")
                           ->type_name("DIR");
    CLI::Option *format =
        sub->add_option("--format", o->format,
                        "picture format with --out-dir, and for an OUT without one of the extensions: png "
                        "(default), bmp or ppm")
            ->type_name("FORMAT")
            ->check(CLI::IsMember({"png", "bmp", "ppm"}));
    CLI::Option *type = sub->add_option("--type", o->type,
                    "picture type (default 0): 0 720x576, 1 360x288, 2 180x144, 3 90x72, 4 45x36, 10 720x486, "
                    "11 360x243, 12 180x122, 13 90x61, 14 45x31; the others 720x486. Types 0 and 10 are full "
                    "frames of two fields, the others leave out the finest levels of one field")
        ->type_name("T")
        ->check(CLI::Range(0, 255));
    CLI::Option *size = sub->add_option("--size", o->size,
                                        "decode a picture of WIDTHxHEIGHT instead of a type's: any size from 6 to "
                                        "800 by 6 to 600; 720x576, 720x486, 640x480, 640x486 and 768x576 are "
                                        "full frames of two fields, every other size one field")
                            ->type_name("WxH");
    size->excludes(type);
    sub->add_option("--depth", o->depth,
                    "bits per pixel of the decoded bitmap: 16 (5-5-5), 24 (default) or 32; a BMP keeps it, PNG and "
                    "PPM are written with 8 bits per channel")
        ->type_name("BITS")
        ->check(CLI::IsMember({16, 24, 32}));
    sub->add_option("-j,--jobs", o->jobs, "decode N fields at once (default: all cores)")
        ->type_name("N")
        ->check(CLI::Range(0, 1024));
    CLI::Option *y4m = sub->add_flag("--y4m", o->y4m,
                                     "write a YUV4MPEG2 stream (4:4:4, BT.601 studio range) to standard output, "
                                     "e.g. | mpv - or | ffmpeg -i - out.mkv");
    CLI::Option *raw = sub->add_flag("--raw", o->raw,
                                     "write raw top-down BGR24 frames to standard output "
                                     "(ffmpeg -f rawvideo -pix_fmt bgr24 -s WxH -i -)");
    sub->add_option("--fps", o->fps,
                    "frame rate of the --y4m stream, N or N:D (default 25, or 30000:1001 for the "
                    "486 and 480-line pictures and their fields)")
        ->type_name("RATE");
    CLI::Option *aspect = sub->add_option("--aspect", o->aspect,
                                          "display aspect ratio the pictures were recorded for, W:H (default "
                                          "4:3; 16:9 for anamorphic recordings): the --y4m stream's sample "
                                          "aspect ratio shows them at it")
                              ->type_name("W:H");
    aspect->needs(y4m);
    sub->add_flag("--native-order", o->native_order,
                  "the field files hold the words in the machine's order (little-endian dumps)");
    sub->add_option("--compare", o->compare,
                    "a picture (PNG, JPEG, BMP, PPM) of the decoded size: report the PSNR of each decoded picture "
                    "against it")
        ->type_name("IMAGE");
    sub->add_flag("--keep-partial", o->keep_partial,
                  "keep a full frame whose second field is missing or damaged (its even rows repeat the odd rows) "
                  "instead of counting it as failed");
    sub->add_flag("-q,--quiet", o->quiet, "print only failures");
    sub->add_flag("--no-progress", o->no_progress, "no progress bar, even on a terminal");
    out->excludes(dir);
    y4m->excludes(out)->excludes(dir);
    raw->excludes(out)->excludes(dir);
    sub->callback([o, format] {
        o->format_given = format->count() > 0;
        run_decode(*o);
    });
}

}  // namespace morvel::cli
