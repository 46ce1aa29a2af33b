// morvel decode FIELD...: each field file decodes on a worker thread with its
// own decoder; pictures are written as each is done, while reports (and
// stream frames) come out in input order.
#include "cli/decode_command.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "cli/arguments.h"
#include "cli/batch.h"
#include "cli/field_decoder.h"
#include "cli/field_file.h"
#include "cli/field_stream.h"
#include "cli/files.h"
#include "cli/image.h"
#include "cli/picture_type.h"
#include "cli/tool_error.h"
#include "cli/video_stream.h"
#include "format/field.h"
#include "format/geometry.h"
#include "format/layout.h"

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
    bool stream = false;
    std::string damaged = "repeat";
    std::string pixel_format = "yuv444p";
};

struct Decoded {
    std::string output;          // the picture file, if any
    std::vector<uint8_t> frame;  // the stream frame, if streaming; else, for a stream's picture, the file's bytes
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
    // A known extension wins even here: out.png with --format bmp is still a PNG. The made-up name
    // "x.bmp" carries --format through the same lookup when the real name has no usable extension.
    // Outside this branch, the lookup's error goes to the user.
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
    // Empty names, one per input, keep the result as long as the list of inputs.
    if (o.y4m || o.raw) return std::vector<std::string>(o.inputs.size());
    if (!o.output.empty()) {
        if (o.inputs.size() != 1)
            throw ToolError(
                "-o names one output but there are " + std::to_string(o.inputs.size()) + " inputs; use --out-dir DIR",
                kExitUsage);
        // The result is dropped: the call is there to throw for an unusable extension now, before
        // a field is decoded.
        format_of(o, o.output);
        return {o.output};
    }
    const std::string ext = extension_of(output_format_of("x." + o.format));
    std::vector<std::string> names;
    // Maps each picture name to the input that claimed it, to name both sides of a clash.
    std::map<std::string, std::string> taken;
    for (const std::string &input : o.inputs) {
        if (input == "-")
            throw ToolError("--out-dir names each picture after its input, and standard input has no name: use -o",
                            kExitUsage);
        // stem() drops the directory and the last extension, so a/x.fld and b/x.fld both become
        // x.png in the output directory. Without the check below, one picture would overwrite the
        // other.
        const std::string name = (fs::path(o.out_dir) / fs::path(input).stem()).string() + ext;
        // emplace leaves an existing entry alone, so on a clash at->second is the earlier input.
        // The same input given twice is refused this way too.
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
    return ratio_text(default_frame_rate(size.height));
}

// Returns the text made from the parsed ratio, not the user's own, so the stream header gets one
// spelling.
std::string parse_rate(const std::string &text) {
    if (const std::optional<Ratio> rate = parse_ratio(text, true)) return ratio_text(*rate);
    throw ToolError("--fps takes N or N:D, whole numbers from 1 to 2147483647 (e.g. 25 or 30000:1001), not \"" +
                        text + "\"",
                    kExitUsage);
}

// Turns the display ratio the user gives into the shape of a single pixel, which depends on the
// picture's size. That is why it needs size and cannot be checked during option parsing.
Ratio parse_aspect(const std::string &text, const PictureSize &size) {
    const std::optional<Ratio> display = parse_ratio(text, false);
    if (display) {
        const Ratio sample = sample_aspect_ratio(size.width, size.height, *display);
        // Both terms have to fit a signed 32-bit number. A ratio that parses but grows beyond that
        // ends in the same error as unreadable text.
        if (sample.num <= INT32_MAX && sample.den <= INT32_MAX) return sample;
    }
    throw ToolError("--aspect takes the display aspect ratio W:H (e.g. 4:3 or 16:9), not \"" + text + "\"",
                    kExitUsage);
}

PictureSize picture_size_of(const DecodeOptions &o) {
    if (o.size.empty()) return picture_size(o.type);
    const PictureSize size = parse_size(o.size);
    if (!is_picture_size(size))
        throw ToolError("--size " + o.size + ": the decoder takes 6 to 800 by 6 to 600", kExitUsage);
    return size;
}

std::string report_line(const std::string &input, const Decoded &d, const PictureSize &size, int depth) {
    char text[256];
    // Compressed bits per pixel of the output: 51840 bytes for 720x576, which is 414720 pixels,
    // give 1.000. The width is made a double first, so the product is not formed in int.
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

// Frame buffers used again once written: a frame of a large picture is more
// than a megabyte, which the allocator would map afresh (page faults, under
// the process's one memory lock) for every picture on every thread.
class FramePool {
  public:
    std::vector<uint8_t> get() {
        const std::lock_guard lock(mutex_);
        if (free_.empty()) return {};
        std::vector<uint8_t> frame = std::move(free_.back());
        free_.pop_back();
        return frame;
    }
    void put(std::vector<uint8_t> frame) {
        const std::lock_guard lock(mutex_);
        free_.push_back(std::move(frame));
    }

  private:
    std::mutex mutex_;
    std::vector<std::vector<uint8_t>> free_;
};

// What every picture is decoded with and where it goes.
struct Plan {
    const DecodeOptions &o;
    PictureSize size;
    bool streaming;
    StreamFormat stream;
    std::optional<RgbImage> reference;
    WordOrder order;
    FramePool *frames;
};

// Decodes one picture's words into its stream frame, or into the picture
// file `output`. A failure under the chosen size names the sizes the words
// decode at.
//
// A field stream's picture file is only made here, and written when the
// picture is delivered: a split corrected after it drops the pictures
// decoded since, whose files must not appear.
Decoded decode_picture(FieldDecoder &decoder, std::span<const uint32_t> words, const Plan &plan,
                       const std::string &output, bool hint) {
    const DecodeOptions &o = plan.o;
    Decoded d;
    d.field_bytes = words.size() * 4;
    std::string *const partial = o.keep_partial ? &d.partial : nullptr;
    const auto start = std::chrono::steady_clock::now();
    try {
        if (takes_samples(plan.stream)) {
            SamplePlanes planes;
            d.frame = plan.frames->get();
            sample_frame(plan.stream, planes, d.frame);
            decoder.decode_samples(words, plan.size, planes, partial, &d.warning);
            d.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            return d;
        }
        const Bitmap &bitmap = decoder.decode(words, plan.size, o.depth, partial, &d.warning);
        d.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (plan.reference) d.psnr = encode::psnr(to_rgb(bitmap), *plan.reference);
        if (plan.streaming) {
            d.frame = plan.frames->get();
            stream_frame(plan.stream, bitmap, d.frame);
        } else {
            d.output = output;
            if (o.stream)
                d.frame = encode_picture_file(bitmap, format_of(o, d.output));
            else
                write_file(d.output, encode_picture_file(bitmap, format_of(o, d.output)));
        }
    } catch (const ToolError &e) {
        // A picture that reads whole says the size is right. A frame whose
        // first field reads and whose second is missing or fails may be one
        // field of another size.
        const DecodeStatus status = decoder.outcome().status;
        if (!hint || (status != DecodeStatus::first_field_failed && status != DecodeStatus::second_field_missing &&
                      status != DecodeStatus::second_field_failed))
            throw;
        const std::string sizes = decoder.size_hint(words, plan.size);
        if (sizes.empty()) throw;
        throw ToolError(std::string(e.what()) + "; " + sizes);
    }
    return d;
}

// Writes the stream's frames, keeping each picture's place in time: a
// picture that was not decoded is the last good one again (mid grey before
// the first), or with --damaged skip nothing.
class FrameOutput {
  public:
    explicit FrameOutput(const Plan &plan) : plan_(plan) {}
    void write(std::vector<uint8_t> frame) {
        write_stdout(frame);
        std::swap(last_, frame);
        if (!frame.empty()) plan_.frames->put(std::move(frame));
    }
    // What the report of a picture not decoded adds.
    std::string keep_place() {
        if (!plan_.streaming) return "";
        if (plan_.o.damaged == "skip") return "; left out of the stream";
        const bool grey = last_.empty();
        if (grey) last_ = grey_frame(plan_.stream);
        write_stdout(last_);
        return grey ? "; mid grey takes its place" : "; the picture before it takes its place";
    }

  private:
    const Plan &plan_;
    std::vector<uint8_t> last_;
};

std::string report_failure(const std::string &input, const std::string &error, FrameOutput &frames) {
    return failure_line(input, error + frames.keep_place());
}

// Field files, one picture each.
std::size_t decode_field_files(const Plan &plan, const std::vector<std::string> &outputs, FrameOutput &frames,
                               std::FILE *reports) {
    const DecodeOptions &o = plan.o;
    Progress progress(o.inputs.size(), !o.no_progress && o.inputs.size() > 1 && stderr_is_terminal());
    std::size_t failed = 0;
    const std::function<std::unique_ptr<FieldDecoder>()> make_decoder = [] { return std::make_unique<FieldDecoder>(); };
    const std::function<Decoded(FieldDecoder &, std::size_t)> job = [&](FieldDecoder &decoder, std::size_t i) {
        const std::vector<uint32_t> words = read_field_file(o.inputs[i], plan.order);
        return decode_picture(decoder, words, plan, outputs[i], true);
    };
    const std::function<void(std::size_t, Outcome<Decoded> &)> deliver = [&](std::size_t i, Outcome<Decoded> &r) {
        if (!r.value) {
            ++failed;
            progress.print_line(report_failure(o.inputs[i], r.error, frames), stderr);
        } else {
            Decoded &d = *r.value;
            if (!d.warning.empty())
                progress.print_line("morvel: warning: " + input_name(o.inputs[i]) + ": " + d.warning, stderr);
            if (plan.streaming) {
                if (!d.partial.empty()) progress.print_line(failure_line(o.inputs[i], d.partial), stderr);
                frames.write(std::move(d.frame));
            } else if (!o.quiet) {
                progress.print_line(report_line(o.inputs[i], d, plan.size, o.depth), reports);
            }
        }
        progress.advance();
    };
    run_batch<FieldDecoder, Decoded>(o.inputs.size(), worker_count(o.jobs, o.inputs.size()), make_decoder, job,
                                     deliver);
    return failed;
}

// One picture of a stream, as split.
struct StreamJob {
    StreamPiece piece;
    std::vector<uint32_t> words;  // a picture's words, in the machine's order
    uint64_t number;              // from 1
    std::string output;           // its picture file with --out-dir
};

struct StreamResult {
    std::optional<Decoded> decoded;
    std::string error;
    DecodeOutcome outcome;
};

std::string stream_output(const DecodeOptions &o, const std::string &input, uint64_t number) {
    if (o.out_dir.empty()) return {};
    char digits[32];
    std::snprintf(digits, sizeof digits, "-%06llu", static_cast<unsigned long long>(number));
    return (fs::path(o.out_dir) / fs::path(input).stem()).string() + digits +
           extension_of(output_format_of("x." + o.format));
}

struct StreamTally {
    std::size_t pictures = 0;  // seen, decoded or not
    std::size_t failed = 0;    // pictures not decoded
    std::size_t skipped = 0;   // stretches that are no field
    std::size_t unread = 0;    // inputs that could not be read, or held no picture
};

// Field streams: each input's pictures, split at their field headers and
// decoded on the workers, delivered in order.
StreamTally decode_streams(const Plan &plan, FrameOutput &frames, std::FILE *reports) {
    const DecodeOptions &o = plan.o;
    const unsigned threads = worker_count(o.jobs, SIZE_MAX);
    // Pictures in flight: enough to keep every worker busy while the oldest
    // is written, and a bound on the memory whatever the stream's length.
    const std::size_t window = std::size_t{threads} * 3;
    StreamTally tally;
    // Every picture type is a full frame or a view of one (its first field,
    // finest levels left out): a stream decoded at a type takes two fields a
    // picture, as a field file of a frame holds them. A --size that is no
    // full frame is one field a picture.
    const bool two_fields = o.size.empty() || is_full_frame(plan.size);
    PictureGeometry geometry{};
    select_geometry(plan.size.width, plan.size.height, geometry);
    // Where a picture's reading ended tells where the next begins only when
    // the decoder reads its fields to their ends: when the field's last band
    // is not a level left out.
    const bool exact = band_level(DECODE_ORDER[kBandCount - 1]) >= geometry.omitted_levels;
    const std::function<std::unique_ptr<FieldDecoder>()> make_decoder = [] { return std::make_unique<FieldDecoder>(); };
    for (const std::string &input : o.inputs) {
        std::optional<InputStream> in;
        try {
            in.emplace(input);
        } catch (const ToolError &e) {
            ++tally.unread;
            print_text(stderr, failure_line(input, e.what()) + "\n");
            continue;
        }
        Progress progress(0, !o.no_progress && stderr_is_terminal());
        WordWindow words([&](uint8_t *data, std::size_t size) { return in->read(data, size); }, plan.order);
        StreamSplitter splitter(words, two_fields);
        // The sizes it decodes at are tried until a picture has failed (read by the workers).
        std::atomic<bool> hinted{false};
        const std::function<StreamResult(FieldDecoder &, StreamJob &)> work = [&](FieldDecoder &decoder,
                                                                                 StreamJob &job) {
            StreamResult r;
            if (job.piece.kind != StreamPiece::Kind::picture) return r;
            try {
                r.decoded = decode_picture(decoder, job.words, plan, job.output, !hinted.load());
            } catch (const std::exception &e) {
                r.error = e.what();
            }
            r.outcome = decoder.outcome();
            return r;
        };
        OrderedPool<FieldDecoder, StreamJob, StreamResult> pool(threads, make_decoder, work);
        uint64_t number = 0;  // of the last picture split
        bool ended = false;
        const auto fill = [&] {
            while (!ended && pool.in_flight() < window) {
                std::optional<StreamPiece> piece = splitter.next();
                if (!piece) {
                    ended = true;
                    break;
                }
                StreamJob job{*piece, {}, 0, {}};
                if (piece->kind != StreamPiece::Kind::skipped) job.number = ++number;
                if (piece->kind == StreamPiece::Kind::picture) {
                    const std::span<const uint32_t> span = words.span(piece->begin, piece->end);
                    job.words.assign(span.begin(), span.end());
                    job.output = stream_output(o, input, job.number);
                }
                pool.submit(std::move(job));
            }
        };
        const std::string name = input_name(input);
        uint64_t seen = 0;
        for (fill(); pool.in_flight() != 0; fill()) {
            auto [job, result] = pool.take();
            const StreamPiece &piece = job.piece;
            const std::string at = std::to_string(4 * piece.begin);
            if (piece.kind == StreamPiece::Kind::skipped) {
                ++tally.skipped;
                progress.print_line("morvel: " + name + ": bytes " + at + " to " + std::to_string(4 * piece.end - 1) +
                                        " hold no field: skipped",
                                    stderr);
                words.drop_before(piece.end);
                continue;
            }
            ++seen;
            const std::string picture = "picture " + std::to_string(job.number) + " at byte " + at;
            if (!result.value) result.value.emplace(StreamResult{std::nullopt, result.error, DecodeOutcome{}});
            StreamResult &r = *result.value;
            uint64_t resume = piece.end;
            std::string error = r.error;
            if (piece.kind == StreamPiece::Kind::headerless) {
                error = missing_field_header(two_fields);
            } else {
                resume = resume_after(piece, r.outcome, exact);
                // A picture cut short by the end of the stream is damaged,
                // though the format decodes its last band from filler.
                if (r.decoded && piece.at_end && resume == piece.end && !r.decoded->warning.empty() &&
                    r.outcome.status == DecodeStatus::decoded) {
                    error = "the stream ends inside it (" + r.decoded->warning + ")";
                    r.decoded.reset();
                } else if (!r.decoded && piece.at_end) {
                    error = "the stream ends inside it: " + error;
                }
            }
            if (!r.decoded) {
                hinted = true;
                ++tally.failed;
                progress.print_line(report_failure(input, picture + ": " + error, frames), stderr);
            } else {
                Decoded &d = *r.decoded;
                if (!d.warning.empty()) progress.print_line("morvel: warning: " + name + ": " + picture + ": " + d.warning, stderr);
                if (plan.streaming) {
                    if (!d.partial.empty()) progress.print_line(failure_line(input, picture + ": " + d.partial), stderr);
                    frames.write(std::move(d.frame));
                } else {
                    write_file(d.output, d.frame);
                    if (!o.quiet) progress.print_line(report_line(name + " " + picture, d, plan.size, o.depth), reports);
                }
            }
            progress.advance();
            if (resume != piece.end) {
                // The split was wrong from here on: what it split after this
                // picture is split again from where the picture ended.
                while (pool.in_flight() != 0) pool.take();
                number = job.number;
                ended = false;
                splitter.resume_at(resume);
            }
            words.drop_before(resume);
        }
        if (seen == 0) {
            ++tally.unread;
            progress.print_line("morvel: " + name + ": no picture: the stream holds no field", stderr);
        }
        tally.pictures += seen;
    }
    return tally;
}

void run_decode(const DecodeOptions &o) {
    if (o.y4m && o.raw) throw ToolError("--y4m and --raw both write to standard output: choose one", kExitUsage);
    const bool streaming = o.y4m || o.raw;
    if (!streaming && o.output.empty() && o.out_dir.empty())
        throw ToolError("say where the pictures go: -o OUT, --out-dir DIR, --y4m or --raw", kExitUsage);
    if (streaming && o.depth != 24)
        throw ToolError("--y4m and --raw streams are made from 24-bit pictures; leave out --depth", kExitUsage);
    if (o.stream && !o.output.empty())
        throw ToolError("a field stream holds many pictures: write them with --out-dir DIR, --y4m or --raw",
                        kExitUsage);
    const PixelFormat pixels = o.pixel_format == "yuv422p"     ? PixelFormat::yuv422p
                               : o.pixel_format == "yuv422p10" ? PixelFormat::yuv422p10
                                                               : PixelFormat::yuv444p;
    if (pixels != PixelFormat::yuv444p && !o.compare.empty())
        throw ToolError("--compare takes the RGB pictures: leave out --pixel-format", kExitUsage);
    if (streaming) refuse_terminal_output("-", o.y4m ? "the --y4m stream" : "the --raw stream");
    if (!o.output.empty()) refuse_terminal_output(o.output, "a picture file");
    refuse_repeated_standard_input(o.inputs);
    const PictureSize size = picture_size_of(o);
    const std::vector<std::string> outputs = o.stream ? std::vector<std::string>(o.inputs.size()) : output_names(o);
    if (o.stream && !o.out_dir.empty())
        for (const std::string &input : o.inputs)
            if (input == "-")
                throw ToolError("--out-dir names each picture after its input, and standard input has no name",
                                kExitUsage);
    std::vector<std::string> inputs = o.inputs;
    if (!o.compare.empty()) inputs.push_back(o.compare);
    refuse_output_over_input(inputs, streaming ? std::vector<std::string>{"-"} : outputs);
    if (!o.out_dir.empty()) fs::create_directories(o.out_dir);
    // Pictures written to standard output leave it to them alone.
    std::FILE *const reports = !o.output.empty() && is_standard_output(o.output) ? stderr : stdout;

    FramePool frame_pool;
    Plan plan{o,           size, streaming, {}, std::nullopt, o.native_order ? WordOrder::native : WordOrder::big_endian,
              &frame_pool};
    if (!o.compare.empty()) {
        plan.reference = read_image(o.compare);
        if (size_of(*plan.reference) != size)
            throw ToolError(input_name(o.compare) + " is " +
                            size_text(plan.reference->width, plan.reference->height) + ", the fields decode at " +
                            size_text(size.width, size.height));
    }
    StreamFormat &stream = plan.stream;
    if (streaming) {
        stream.kind = o.y4m ? StreamKind::y4m : StreamKind::raw;
        stream.pixel_format = pixels;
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
    FrameOutput frames(plan);
    if (o.stream) {
        const StreamTally t = decode_streams(plan, frames, reports);
        if (t.failed + t.skipped + t.unread == 0) return;
        // The lines above said it all.
        if (t.failed + t.skipped + t.unread == 1 && t.pictures <= 1) throw ToolError("");
        std::vector<std::string> parts;
        if (t.failed != 0)
            parts.push_back(std::to_string(t.failed) + " of " + std::to_string(t.pictures) +
                            " pictures could not be decoded");
        if (t.skipped != 0) parts.push_back(std::to_string(t.skipped) + " stretches of bytes that hold no field were skipped");
        if (t.unread != 0) parts.push_back(std::to_string(t.unread) + " of " + std::to_string(o.inputs.size()) +
                                           " inputs gave no picture");
        std::string text = parts[0];
        for (std::size_t i = 1; i < parts.size(); ++i) text += "; " + parts[i];
        throw ToolError(text);
    }
    const std::size_t failed = decode_field_files(plan, outputs, frames, reports);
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
                    "field files (or field streams, with --stream); several decode in parallel, reported in this "
                    "order. \"-\" reads standard "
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
                                     "write a YUV4MPEG2 stream (BT.601 studio range, 4:4:4 or as --pixel-format says) to standard output, "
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
    sub->add_flag("--stream", o->stream,
                  "read each input as a field stream: pictures back to back, each in the form of a field file "
                  "(cat of field files is one). A damaged picture is reported with its number and byte offset, "
                  "and decoding goes on at the next field header. Pictures go to --y4m, --raw or --out-dir "
                  "(NAME-000001.png, ...)");
    sub->add_option("--damaged", o->damaged,
                    "in --y4m and --raw streams, a picture that cannot be decoded is the last good picture again "
                    "(repeat, the default; mid grey before the first), or left out (skip); either way reported")
        ->type_name("repeat|skip")
        ->check(CLI::IsMember({"repeat", "skip"}));
    CLI::Option *pixel_format =
        sub->add_option("--pixel-format", o->pixel_format,
                        "the --y4m stream's samples: yuv444p (default, from the RGB pictures), or the decoder's own "
                        "4:2:2 Y, U and V at 8 bits (yuv422p) or 10 bits (yuv422p10), without the RGB round trip")
            ->type_name("FORMAT")
            ->check(CLI::IsMember({"yuv444p", "yuv422p", "yuv422p10"}));
    pixel_format->needs(y4m);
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
