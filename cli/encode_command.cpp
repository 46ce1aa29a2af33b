// morvel encode INPUT...: each picture becomes a field file (one field, or the
// two fields of a full frame), or with --stream all of them one output, back
// to back. An input is a picture file, picture files back to back (ffmpeg's
// image2pipe) or a YUV4MPEG2 video, read one picture at a time. At a quality
// the pictures encode in parallel; at a target rate they form a sequence whose
// rate control carries from one picture to the next, so they are coded in
// order (their analysis still runs ahead in parallel). Results come out in
// input order.
#include "cli/encode_command.h"

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "cli/arguments.h"
#include "cli/batch.h"
#include "cli/field_file.h"
#include "cli/files.h"
#include "cli/image.h"
#include "cli/picture_fit.h"
#include "cli/picture_source.h"
#include "cli/picture_type.h"
#include "cli/tool_error.h"
#include "cli/video_stream.h"
#include "cli/yuv_picture.h"
#include "encode/encoder.h"
#include "encode/target_rate.h"
#include "pictures/picture_file.h"

namespace morvel::cli {
namespace {

namespace fs = std::filesystem;

// Far above what the finest quality reaches (about 10 bits per pixel on a
// photograph), and small enough for the rate control's 32-bit floats.
constexpr double kMaxTargetRate = 100.0;

struct EncodeOptions {
    std::vector<std::string> inputs;
    std::string output;
    std::string size;
    int type = -1;
    double quality = 75.0;
    int effort = encode::EncoderSettings{}.effort;
    std::string tune = "perceptual";
    double target_rate = 0;  // bits per pixel; 0: encode at the quality
    bool fit = false;
    bool crop = false;
    bool stream = false;
    bool native_order = false;
    unsigned jobs = 0;
    bool quiet = false;
    bool no_progress = false;
};

// One picture as read, in input order, with what it becomes.
struct ReadPicture {
    std::string label;   // the input, and the picture's number in an input of several
    std::string error;   // the input or picture could not be read: reported in its place
    std::string output;  // its field file (not for --stream)
    std::vector<std::string> notes;  // said once, before the input's first picture
    bool first_of_several = false;
    std::optional<std::size_t> expected;  // pictures of its input, when known
    SourcePicture picture;
    std::shared_ptr<const Y4mFormat> video;
};

// A picture ready for the encoder: RGB, or a video frame's planes.
using EncoderInput = std::variant<RgbImage, YuvPicture>;

struct Encoded {
    std::string label;
    std::vector<std::string> notes;
    bool first_of_several = false;
    std::optional<std::size_t> expected;
    std::string output;
    PictureSize size;
    std::size_t fields = 0;
    std::size_t bytes = 0;
    double bits_per_pixel = 0;
    std::vector<double> field_rates;    // target-rate mode: bits per pixel of each field
    bool out_of_reach = false;          // target-rate mode: a field that no widths bring to the target
    std::vector<uint8_t> stream_bytes;  // --stream: the field words as the stream holds them
    // Target-rate mode: the picture analysed (or, on one thread, still to
    // be), which the sequence codes in order.
    std::optional<EncoderInput> input;
    std::vector<encode::AnalysedField> analysed;
    encode::PictureLayout layout;
};

std::string stem_of(const std::string &input) {
    return input == "-" ? "picture" : fs::path(input).stem().string();
}

std::string numbered_name(const std::string &folder, const std::string &stem, std::size_t number) {
    char digits[32];
    std::snprintf(digits, sizeof digits, "-%06zu.field", number);
    return (fs::path(folder) / (stem + digits)).string();
}

// Whether -o can be the folder of several field files: one that exists, or
// a new path.
bool names_a_folder(const std::string &output) {
    return output != "-" && !is_standard_output(output) && (!fs::exists(output) || fs::is_directory(output));
}

// The field files of several inputs go into the folder -o, NAME.field each
// (NAME-000001.field, ... for the pictures of an input that holds several).
void check_folder_names(const EncodeOptions &o) {
    if (o.stream || o.inputs.size() == 1) return;
    if (!names_a_folder(o.output))
        throw ToolError("with " + std::to_string(o.inputs.size()) + " inputs, -o names a folder, and " +
                            output_name(o.output) + " is not one (--stream writes them all to one output)",
                        kExitUsage);
    std::map<std::string, std::string> taken;
    for (const std::string &input : o.inputs) {
        if (input == "-")
            throw ToolError("a folder of fields names each after its picture, and standard input has no name",
                            kExitUsage);
        const std::string name = (fs::path(o.output) / stem_of(input)).string() + ".field";
        const auto [at, fresh] = taken.emplace(name, input);
        if (!fresh) throw ToolError(input + " and " + at->second + " would both encode to " + name, kExitUsage);
    }
}

void check_size(const EncodeOptions &o, const std::optional<PictureSize> &size, const std::string &label,
                const PictureSize &own) {
    if (!size) {
        if (!is_picture_size(own))
            throw ToolError(label + ": " + size_text(own.width, own.height) +
                            " cannot be encoded (6 to 800 wide, 6 to 600 high); pass --size with --fit or --crop");
        return;
    }
    if (own == *size) return;
    if (!o.fit && !o.crop)
        throw ToolError(label + " is " + size_text(own.width, own.height) + ", not " +
                        size_text(size->width, size->height) + ": pass --fit or --crop");
    if (o.crop && (own.width < size->width || own.height < size->height))
        throw ToolError(label + ": cannot cut " + size_text(size->width, size->height) + " out of a " +
                        size_text(own.width, own.height) + " picture; use --fit");
}

// The memory of pictures done with, taken again by the next ones: a video's
// frames then take no fresh memory, which the system would map and fault in
// for every one, on every thread at once.
template <typename Buffer>
class Pool {
  public:
    Buffer take() {
        const std::lock_guard lock(mutex_);
        if (free_.empty()) return {};
        Buffer buffer = std::move(free_.back());
        free_.pop_back();
        return buffer;
    }
    void give(Buffer &&buffer) {
        const std::lock_guard lock(mutex_);
        free_.push_back(std::move(buffer));
    }

  private:
    std::mutex mutex_;
    std::vector<Buffer> free_;
};
using BufferPool = Pool<std::vector<uint8_t>>;

// Whether a video's frames become full frames, whose two fields keep a
// field order: a picture of one field has none.
bool to_full_frame(const std::optional<PictureSize> &size, const Y4mFormat &video) {
    return is_full_frame(size.value_or(size_of(video)));
}

// Reads the inputs' pictures in order, one at a time, and names each
// picture's output: run by one worker at a time.
class PictureReader {
  public:
    PictureReader(const EncodeOptions &o, const std::optional<PictureSize> &size, BufferPool &buffers)
        : o_(o), size_(size), buffers_(buffers) {}

    std::optional<ReadPicture> next() {
        for (;;) {
            ReadPicture r;
            r.picture.bytes = buffers_.take();
            if (!source_) {
                if (next_input_ == o_.inputs.size()) return std::nullopt;
                input_ = next_input_++;
                try {
                    open(r);
                } catch (const ToolError &e) {
                    if (e.status() == kExitUsage) throw;
                    source_.reset();
                    r.label = input_name(o_.inputs[input_]);
                    r.error = e.what();
                }
                return r;
            }
            try {
                if (!source_->next(r.picture)) {
                    source_.reset();
                    continue;
                }
                take(r);
            } catch (const ToolError &e) {
                source_.reset();
                r.label = input_name(o_.inputs[input_]);
                r.error = e.what();
            }
            return r;
        }
    }

  private:
    void open(ReadPicture &r) {
        const std::string &input = o_.inputs[input_];
        source_ = std::make_unique<PictureSource>(input);
        if (!source_->next(r.picture)) throw ToolError(source_->name() + ": holds no picture");
        several_ = !source_->at_end();
        r.first_of_several = several_;
        r.expected = several_ ? source_->expected_pictures() : 1;
        if (several_ && !o_.stream) {
            if (!names_a_folder(o_.output))
                throw ToolError(source_->name() +
                                    " holds several pictures: -o names the folder for their field "
                                    "files, and " +
                                    output_name(o_.output) + " is not one (--stream writes them all to one output)",
                                kExitUsage);
        }
        if (const std::shared_ptr<const Y4mFormat> video = source_->video()) {
            if (video->interlace == 't' && to_full_frame(size_, *video))
                r.notes.push_back(source_->name() +
                                  " is top field first: each frame moves down a row to bottom field first, as "
                                  "ffmpeg's fieldorder filter moves it");
            // Field files keep no frame rate: a decode of them gives the
            // pictures the rate of their size unless told the video's own.
            const int height = size_ ? size_->height : video->height;
            const Ratio assumed = default_frame_rate(height);
            if (video->rate.num != 0 && (video->rate.num != assumed.num || video->rate.den != assumed.den))
                r.notes.push_back(source_->name() + " runs at " + ratio_text(video->rate) +
                                  " frames per second, which field files do not keep: decode its pictures with "
                                  "--fps " +
                                  ratio_text(video->rate) + " to give them that rate again");
        }
        take(r);
    }

    // Checks the picture just read and names its output.
    void take(ReadPicture &r) {
        const std::string &input = o_.inputs[input_];
        r.video = source_->video();
        r.label = input_name(input) + (several_ ? " picture " + std::to_string(r.picture.number) : "");
        // A video's pictures all have its size: a size it cannot be encoded
        // at is said once, for the input, and ends it.
        check_size(o_, size_, r.video ? input_name(input) : r.label, r.picture.size);
        if (o_.stream) return;
        // The folder appears with the first picture that goes into it.
        if (several_ && r.picture.number == 1) fs::create_directories(o_.output);
        if (several_)
            r.output = numbered_name(o_.output, stem_of(input), r.picture.number);
        else if (o_.inputs.size() > 1 || fs::is_directory(o_.output))
            r.output = (fs::path(o_.output) / stem_of(input)).string() + ".field";
        else
            r.output = o_.output;
        if (!names_.insert(r.output).second)
            throw ToolError(r.label + " would encode to " + r.output + ", which an earlier picture encoded to");
    }

    const EncodeOptions &o_;
    const std::optional<PictureSize> &size_;
    BufferPool &buffers_;
    std::size_t next_input_ = 0;
    std::size_t input_ = 0;
    std::unique_ptr<PictureSource> source_;
    bool several_ = false;
    std::set<std::string> names_;
};

// The picture at the size it is encoded at, as the encoder takes it, into
// `input`, whose memory a video's frames take again.
void prepare(const EncodeOptions &o, const std::optional<PictureSize> &size, const ReadPicture &r,
             EncoderInput &input) {
    if (r.video) {
        if (!std::holds_alternative<YuvPicture>(input)) input = YuvPicture{};
        YuvPicture &planes = std::get<YuvPicture>(input);
        y4m_frame_planes(*r.video, r.picture.bytes, planes, to_full_frame(size, *r.video));
        if (size && size_of(planes) != *size)
            planes = o.fit ? fit_yuv_picture(planes, size->width, size->height, is_full_frame(*size))
                           : crop_yuv_picture(planes, size->width, size->height);
        to_422(planes);
        return;
    }
    RgbImage image = decode_image(r.picture.bytes, r.label);
    if (size && size_of(image) != *size)
        image = o.fit ? encode::fit_picture(image, size->width, size->height)
                      : crop_picture(image, size->width, size->height);
    input = std::move(image);
}

template <typename Call>
encode::EncodeStatus with_view(const EncoderInput &input, Call call) {
    if (const auto *rgb = std::get_if<RgbImage>(&input)) return call(rgb->view());
    return call(std::get<YuvPicture>(input).view());
}

std::string report_line(const std::string &label, const Encoded &e, double target) {
    char text[256];
    std::snprintf(text, sizeof text, ": %s, %zu %s, %zu bytes, %.3f bits per pixel",
                  size_text(e.size.width, e.size.height).c_str(), e.fields, e.fields == 1 ? "field" : "fields", e.bytes,
                  e.bits_per_pixel);
    std::string line = label + " -> " + e.output + text;
    if (target > 0) {
        std::snprintf(text, sizeof text, " (target %.3f, %+.2f%%", target, 100.0 * (e.bits_per_pixel / target - 1.0));
        line += text;
        for (std::size_t f = 0; f < e.field_rates.size(); ++f) {
            std::snprintf(text, sizeof text, "%s%.3f", f == 0 ? "; fields " : ", ", e.field_rates[f]);
            line += text;
        }
        line += e.out_of_reach ? "; out of reach: coded at the end of the quality scale)" : ")";
    }
    return line;
}

void describe(const encode::EncodedPicture &picture, Encoded &e) {
    e.size = size_of(picture.layout);
    e.fields = picture.fields.size();
    e.bytes = picture.words.size() * 4;
    e.bits_per_pixel = picture.bits_per_pixel();
}

// The pictures of one sequence at a target rate: their mean rate.
struct SequenceTotal {
    std::size_t pictures = 0;
    double rate_sum = 0;

    void print(const EncodeOptions &o, std::FILE *reports) const {
        if (o.quiet || pictures < 2) return;
        const double mean = rate_sum / static_cast<double>(pictures);
        char text[128];
        std::snprintf(text, sizeof text, "sequence of %zu pictures: %.3f bits per pixel (target %.3f, %+.2f%%)\n",
                      pictures, mean, o.target_rate, 100.0 * (mean / o.target_rate - 1.0));
        print_text(reports, text);
    }
};

void run_encode(const EncodeOptions &o) {
    std::optional<PictureSize> size;
    if (!o.size.empty()) size = parse_size(o.size);
    if (o.type >= 0) size = picture_size(static_cast<uint32_t>(o.type));
    if (size && !encode::picture_layout(size->width, size->height))
        throw ToolError((o.size.empty() ? size_text(size->width, size->height) : o.size) +
                            " cannot be encoded (6 to 800 wide, 6 to 600 high)",
                        kExitUsage);
    if (!size && (o.fit || o.crop)) throw ToolError("--fit and --crop need --size or --type", kExitUsage);
    refuse_repeated_standard_input(o.inputs);
    check_folder_names(o);
    if (o.stream || o.inputs.size() == 1) refuse_terminal_output(o.output, "field words");
    refuse_output_over_input(o.inputs, {o.output});
    if (!o.stream && o.inputs.size() > 1) fs::create_directories(o.output);
    // Fields written to standard output leave it to them alone.
    std::FILE *const reports = is_standard_output(o.output) ? stderr : stdout;
    const WordOrder order = o.native_order ? WordOrder::native : WordOrder::big_endian;
    std::optional<OutputFile> stream;
    if (o.stream) stream.emplace(o.output);

    encode::EncoderSettings settings;
    settings.quality = o.quality;
    settings.effort = o.effort;
    settings.tune = o.tune == "psnr" ? encode::Tune::kPsnr : encode::Tune::kPerceptual;
    const bool at_rate = o.target_rate > 0;
    const unsigned threads = worker_count(o.jobs, SIZE_MAX);
    // On one thread the sequence analyses each picture itself, in turn.
    const bool analyse_ahead = at_rate && threads > 1;

    BufferPool buffers;
    Pool<std::vector<encode::AnalysedField>> analysed;
    Pool<EncoderInput> spare_inputs;
    PictureReader reader(o, size, buffers);
    // A worker's picture, words and encoder's room, whose memory its next
    // picture takes again.
    struct Context {
        EncoderInput input;
        encode::EncodedPicture picture;
        encode::EncoderScratch scratch;
    };
    const std::function<std::unique_ptr<Context>()> make_context = [] { return std::make_unique<Context>(); };
    const std::function<Encoded(Context &, ReadPicture &)> job = [&](Context &context, ReadPicture &r) {
        if (!r.error.empty()) throw ToolError(r.error);
        Encoded e;
        e.label = r.label;
        e.notes = r.notes;
        e.first_of_several = r.first_of_several;
        e.expected = r.expected;
        e.output = o.stream ? output_name(o.output) : r.output;
        EncoderInput &input = context.input;
        prepare(o, size, r, input);
        buffers.give(std::move(r.picture.bytes));
        encode::EncodeStatus status = encode::EncodeStatus::kOk;
        if (!at_rate) {
            encode::EncodedPicture &picture = context.picture;
            status = with_view(input, [&](const auto &view) {
                return encode::encode_picture(view, settings, context.scratch, picture);
            });
            if (status != encode::EncodeStatus::kOk) throw ToolError(r.label + ": the encoder refused the picture");
            describe(picture, e);
            if (o.stream)
                e.stream_bytes = bytes_from_words(picture.words, order);
            else
                write_field_file(e.output, picture.words, order);
        } else if (analyse_ahead) {
            e.analysed = analysed.take();
            status = with_view(input, [&](const auto &view) {
                return encode::analyse_picture(view, context.scratch.planes, e.analysed, e.layout);
            });
            if (status != encode::EncodeStatus::kOk) throw ToolError(r.label + ": the encoder refused the picture");
        } else {
            e.input = std::move(input);
            input = spare_inputs.take();
        }
        return e;
    };

    encode::TargetRateEncoder sequence;
    encode::EncoderScratch sequence_scratch;
    encode::TargetRateSettings rate_settings;
    rate_settings.bits_per_pixel = o.target_rate;
    SequenceTotal total;
    // The pictures of a sequence at a target rate are coded here, in order.
    const auto code_at_rate = [&](const std::string &label, Encoded &e, Progress &progress) {
        if (e.input) {
            e.analysed = analysed.take();
            const encode::EncodeStatus status = with_view(*e.input, [&](const auto &view) {
                return encode::analyse_picture(view, sequence_scratch.planes, e.analysed, e.layout);
            });
            if (status != encode::EncodeStatus::kOk) throw ToolError(label + ": the encoder refused the picture");
            spare_inputs.give(std::move(*e.input));
            e.input.reset();
        }
        const encode::SequenceStep step =
            encode::target_rate_continue(sequence, e.layout.width, e.layout.height, rate_settings);
        if (step == encode::SequenceStep::kBadSize) throw ToolError(label + ": the encoder refused the picture's size");
        if (step == encode::SequenceStep::kBegun && total.pictures > 0) {
            total.print(o, reports);
            total = {};
            if (!o.quiet)
                progress.print_line("a new sequence at the target rate begins at " +
                                        size_text(e.layout.width, e.layout.height) + " with " + label,
                                    reports);
        }
        encode::EncodedPicture picture;
        std::vector<encode::FieldRate> rates;
        if (encode::encode_analysed_at_rate(sequence, e.analysed, e.layout, settings, sequence_scratch, picture,
                                            &rates) != encode::EncodeStatus::kOk)
            throw ToolError(label + ": the encoder refused the picture");
        analysed.give(std::move(e.analysed));
        describe(picture, e);
        for (const encode::FieldRate &r : rates) {
            e.field_rates.push_back(r.measured_bpp);
            e.out_of_reach |=
                r.outcome == encode::RateOutcome::kTargetTooHigh || r.outcome == encode::RateOutcome::kTargetTooLow;
        }
        if (o.stream)
            e.stream_bytes = bytes_from_words(picture.words, order);
        else
            write_field_file(e.output, picture.words, order);
        total.rate_sum += e.bits_per_pixel;
        ++total.pictures;
    };

    Progress progress(o.inputs.size(), !o.no_progress && stderr_is_terminal());
    std::size_t failed = 0, pictures = 0, written = 0;
    const auto deliver = [&](Outcome<Encoded> &r) {
        ++pictures;
        if (r.value) {
            Encoded &e = *r.value;
            if (e.first_of_several) {
                if (e.expected)
                    progress.grow(*e.expected - 1);
                else
                    progress.open_ended();
            }
            if (!o.quiet)
                for (const std::string &note : e.notes) progress.print_line("morvel: " + note, stderr);
            try {
                if (at_rate) code_at_rate(e.label, e, progress);
            } catch (const ToolError &error) {
                r.error = error.what();
                r.value.reset();
            }
        }
        if (!r.value) {
            ++failed;
            progress.print_line("morvel: " + r.error, stderr);
            progress.advance();
            return;
        }
        Encoded &e = *r.value;
        if (stream) {
            stream->write(e.stream_bytes);
            ++written;
        }
        if (!o.quiet) progress.print_line(report_line(e.label, e, o.target_rate), reports);
        progress.advance();
    };
    {
        // A few pictures for each worker read ahead, and no more: memory stays
        // at that, whatever the video's length.
        const std::size_t window = std::size_t{threads} * 2;
        OrderedPool<Context, ReadPicture, Encoded> pool(threads, make_context, job);
        bool ended = false;
        const auto fill = [&] {
            while (!ended && pool.in_flight() < window) {
                std::optional<ReadPicture> r = reader.next();
                if (!r) {
                    ended = true;
                    break;
                }
                pool.submit(std::move(*r));
            }
        };
        for (fill(); pool.in_flight() != 0; fill()) {
            auto [r, outcome] = pool.take();
            deliver(outcome);
        }
    }
    total.print(o, reports);
    // A stream that no picture reached is left as it was.
    if (stream && (written > 0 || stream->is_stream())) stream->commit();
    fail_if_any(failed, pictures, "pictures", "encoded");
}

}  // namespace

void add_encode_command(CLI::App &app) {
    auto o = std::make_shared<EncodeOptions>();
    CLI::App *sub = app.add_subcommand(
        "encode",
        "encode pictures (PNG, JPEG, BMP, PPM, one or several to a file or pipe) and YUV4MPEG2 video to field files, "
        "most significant byte first, or with --stream to one field stream");
    sub->add_option("INPUT", o->inputs,
                    "pictures or videos to encode, recognised by their first bytes: PNG, JPEG, BMP or binary PPM "
                    "files, several back to back (ffmpeg -f image2pipe), or a YUV4MPEG2 stream (ffmpeg -f "
                    "yuv4mpegpipe: 4:2:0, 4:2:2, 4:4:4 or mono, 8 to 16 bits, any range and field order). \"-\" "
                    "reads standard input, and a FIFO or another stream is read one picture at a time to its end "
                    "(a FIFO waits for a writer, as with any Unix tool)")
        ->type_name("")
        ->required();
    sub->add_option("-o,--output", o->output,
                    "the field file of a single picture, or a folder (created if missing) that receives "
                    "NAME.field for each input and NAME-000001.field, NAME-000002.field, ... for the pictures of "
                    "an input that holds several (NAME is the input's name, \"picture\" for standard input); with "
                    "--stream the one output of them all. \"-\" (standard output, never a terminal), a FIFO or a "
                    "device is written as a stream; a symlink is written through")
        ->type_name("OUT")
        ->required();
    sub->add_flag("--stream", o->stream,
                  "write every picture's fields to OUT back to back, each exactly as its field file holds them "
                  "(cat of field files makes the same stream), for morvel decode --stream");
    CLI::Option *size = sub->add_option("--size", o->size,
                                        "encode at WIDTHxHEIGHT (6 to 800 by 6 to 600; 720x576, 720x486, 640x480, "
                                        "640x486 and 768x576 are full frames of two fields); default: the "
                                        "picture's own size")
                            ->type_name("WxH");
    CLI::Option *type = sub->add_option("--type", o->type, "encode at the size of a picture type (see decode --type)")
                            ->type_name("T")
                            ->check(CLI::Range(0, 255));
    size->excludes(type);
    CLI::Option *quality = sub->add_option("--quality", o->quality, "0 (smallest) to 100 (finest), default 75")
                               ->type_name("Q")
                               ->check(finite_number(0, 100, "a quality"));
    CLI::Option *rate =
        sub->add_option("--target-rate", o->target_rate,
                        "compressed bits per pixel to aim at, above 0 and at most 100; the pictures, videos "
                        "included, form one sequence whose rate control learns from each picture and sees cuts "
                        "(a picture of another size begins a new one); the rate of every picture and field and "
                        "each sequence's mean are printed")
            ->type_name("BPP")
            ->check(positive_number(kMaxTargetRate, "a rate in bits per pixel"));
    quality->excludes(rate);
    sub->add_option("--effort", o->effort,
                    "1 (default) or 2: how hard the encoder searches; 2 is slower and a little better")
        ->type_name("E")
        ->check(CLI::Range(1, 2));
    sub->add_option("--tune", o->tune,
                    "perceptual (default): the picture as the eye and SSIM see it; psnr: the least squared error, "
                    "the best PSNR")
        ->type_name("TUNE")
        ->check(CLI::IsMember({"perceptual", "psnr"}));
    CLI::Option *fit = sub->add_flag("--fit", o->fit,
                                     "bring a picture of another size to --size / --type: scale it (the same "
                                     "factor both ways) to cover the size, then cut out the centre; an "
                                     "interlaced video is scaled field by field to a full frame");
    CLI::Option *crop = sub->add_flag("--crop", o->crop,
                                      "cut the centre of --size / --type out of a larger picture, unscaled (a "
                                      "video at an even column and, interlaced, an even row)");
    fit->excludes(crop);
    sub->add_flag("--native-order", o->native_order, "write the words in the machine's order instead");
    sub->add_option("-j,--jobs", o->jobs,
                    "encode N pictures at once (default: all cores); at a target rate the sequence codes one "
                    "picture at a time while the others are analysed ahead")
        ->type_name("N")
        ->check(CLI::Range(0, 1024));
    sub->add_flag("-q,--quiet", o->quiet, "print only failures");
    sub->add_flag("--no-progress", o->no_progress, "no progress bar, even on a terminal");
    sub->callback([o] { run_encode(*o); });
}

}  // namespace morvel::cli
