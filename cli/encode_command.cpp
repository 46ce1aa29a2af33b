// morvel encode IMAGE...: each picture becomes a field file (one field, or the
// two fields of a full frame). At a quality the pictures encode in parallel;
// at a target rate they form a sequence whose rate control carries from one
// picture to the next, so they encode in order.
#include "cli/encode_command.h"

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/arguments.h"
#include "cli/batch.h"
#include "cli/field_file.h"
#include "cli/files.h"
#include "cli/image.h"
#include "cli/picture_fit.h"
#include "cli/picture_type.h"
#include "cli/tool_error.h"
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
    bool native_order = false;
    unsigned jobs = 0;
    bool quiet = false;
    bool no_progress = false;
};

struct Encoded {
    std::string output;
    PictureSize size;
    std::size_t fields = 0;
    std::size_t bytes = 0;
    double bits_per_pixel = 0;
    std::vector<double> field_rates;  // target-rate mode: bits per pixel of each field
    bool out_of_reach = false;        // target-rate mode: a field that no widths bring to the target
};

std::vector<std::string> output_names(const EncodeOptions &o) {
    if (o.inputs.size() == 1) return {o.output};
    // Several pictures: OUT is a folder that receives NAME.field for each.
    if (o.output == "-" || (fs::exists(o.output) && !fs::is_directory(o.output)))
        throw ToolError(
            "with " + std::to_string(o.inputs.size()) + " pictures, -o names a folder, and " + o.output + " is a file",
            kExitUsage);
    std::vector<std::string> names;
    std::map<std::string, std::string> taken;
    for (const std::string &input : o.inputs) {
        if (input == "-")
            throw ToolError("a folder of fields names each after its picture, and standard input has no name",
                            kExitUsage);
        const std::string name = (fs::path(o.output) / fs::path(input).stem()).string() + ".field";
        const auto [at, fresh] = taken.emplace(name, input);
        if (!fresh) throw ToolError(input + " and " + at->second + " would both encode to " + name, kExitUsage);
        names.push_back(name);
    }
    return names;
}

// The picture to encode, at the size asked for (or its own).
RgbImage load_picture(const EncodeOptions &o, const std::string &input, const std::optional<PictureSize> &size) {
    RgbImage image = read_image(input);
    if (!size || (image.width == size->width && image.height == size->height)) return image;
    if (o.fit) {
        return encode::fit_picture(image, size->width, size->height);
    }
    if (o.crop) return crop_picture(image, size->width, size->height);
    throw ToolError(input + " is " + size_text(image.width, image.height) + ", not " +
                    size_text(size->width, size->height) + ": pass --fit or --crop");
}

std::string report_line(const std::string &input, const Encoded &e, double target) {
    char text[256];
    std::snprintf(text, sizeof text, ": %s, %zu %s, %zu bytes, %.3f bits per pixel",
                  size_text(e.size.width, e.size.height).c_str(), e.fields, e.fields == 1 ? "field" : "fields", e.bytes,
                  e.bits_per_pixel);
    std::string line = input + " -> " + e.output + text;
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

Encoded finish(const EncodeOptions &o, const encode::EncodedPicture &picture, const std::string &output) {
    write_field_file(output, picture.words, o.native_order ? WordOrder::native : WordOrder::big_endian);
    Encoded e;
    e.output = output;
    e.size = {picture.layout.width, picture.layout.height};
    e.fields = picture.fields.size();
    e.bytes = picture.words.size() * 4;
    e.bits_per_pixel = picture.bits_per_pixel();
    return e;
}

void check_size(const std::string &input, const RgbImage &image) {
    if (!encode::picture_layout(image.width, image.height))
        throw ToolError(input + ": " + size_text(image.width, image.height) +
                        " cannot be encoded (6 to 800 wide, 6 to 600 high); pass --size with --fit or --crop");
}

void run_encode(const EncodeOptions &o) {
    std::optional<PictureSize> size;
    if (!o.size.empty()) size = parse_size(o.size);
    if (o.type >= 0) size = picture_size_of_type(static_cast<uint32_t>(o.type));
    if (size && !encode::picture_layout(size->width, size->height))
        throw ToolError((o.size.empty() ? size_text(size->width, size->height) : o.size) +
                            " cannot be encoded (6 to 800 wide, 6 to 600 high)",
                        kExitUsage);
    if (!size && (o.fit || o.crop)) throw ToolError("--fit and --crop need --size or --type", kExitUsage);
    refuse_repeated_standard_input(o.inputs);
    const std::vector<std::string> outputs = output_names(o);
    refuse_output_over_input(o.inputs, outputs);
    if (o.inputs.size() > 1) fs::create_directories(o.output);
    // A field written to standard output leaves it to the field alone.
    std::FILE *const reports = o.inputs.size() == 1 && is_standard_output(o.output) ? stderr : stdout;

    encode::EncoderSettings settings;
    settings.quality = o.quality;
    settings.effort = o.effort;
    settings.tune = o.tune == "psnr" ? encode::Tune::kPsnr : encode::Tune::kPerceptual;
    const bool at_rate = o.target_rate > 0;
    // The rate control carries over from picture to picture: one encoder, in order.
    const unsigned threads = at_rate ? 1 : worker_count(o.jobs, o.inputs.size());

    struct Context {
        std::unique_ptr<encode::TargetRateEncoder> rate;
        bool started = false;
    };
    const std::function<std::unique_ptr<Context>()> make_context = [&] {
        auto c = std::make_unique<Context>();
        if (at_rate) c->rate = std::make_unique<encode::TargetRateEncoder>();
        return c;
    };
    const std::function<Encoded(Context &, std::size_t)> job = [&](Context &c, std::size_t i) {
        const RgbImage image = load_picture(o, o.inputs[i], size);
        check_size(o.inputs[i], image);
        encode::EncodedPicture picture;
        std::vector<encode::FieldRate> rates;
        encode::EncodeStatus status;
        if (at_rate) {
            if (!c.started) {
                encode::TargetRateSettings rate_settings;
                rate_settings.bits_per_pixel = o.target_rate;
                encode::target_rate_begin(*c.rate, image.width, image.height, rate_settings);
                c.started = true;
            } else if (image.width != c.rate->layout.width || image.height != c.rate->layout.height) {
                throw ToolError(size_text(image.width, image.height) +
                                ", but a sequence at a target rate has one "
                                "size: pass --size or --type");
            }
            status = encode::encode_picture_at_rate(*c.rate, image.view(), settings, picture, &rates);
        } else {
            status = encode::encode_picture(image.view(), settings, picture);
        }
        if (status != encode::EncodeStatus::kOk) throw ToolError("the encoder refused the picture");
        Encoded e = finish(o, picture, outputs[i]);
        for (const encode::FieldRate &r : rates) {
            e.field_rates.push_back(r.measured_bpp);
            e.out_of_reach |=
                r.outcome == encode::RateOutcome::kTargetTooHigh || r.outcome == encode::RateOutcome::kTargetTooLow;
        }
        return e;
    };

    double rate_sum = 0;
    std::size_t rated = 0;
    const std::function<void(std::size_t, Encoded &, Progress &)> use = [&](std::size_t i, Encoded &e,
                                                                            Progress &progress) {
        if (!o.quiet) progress.print_line(report_line(o.inputs[i], e, o.target_rate), reports);
        rate_sum += e.bits_per_pixel;
        ++rated;
    };
    const std::size_t failed = run_inputs(o.inputs, threads, !o.no_progress, make_context, job, use);
    // All pictures of a sequence have one size: the mean of their rates is the sequence's.
    if (at_rate && !o.quiet && rated > 1) {
        const double mean = rate_sum / static_cast<double>(rated);
        char text[128];
        std::snprintf(text, sizeof text, "sequence of %zu pictures: %.3f bits per pixel (target %.3f, %+.2f%%)\n",
                      rated, mean, o.target_rate, 100.0 * (mean / o.target_rate - 1.0));
        print_text(reports, text);
    }
    fail_if_any(failed, o.inputs.size(), "pictures", "encoded");
}

}  // namespace

void add_encode_command(CLI::App &app) {
    auto o = std::make_shared<EncodeOptions>();
    CLI::App *sub = app.add_subcommand(
        "encode", "encode pictures (PNG, JPEG, BMP, PPM) to field files, most significant byte first");
    sub->add_option("IMAGE", o->inputs,
                    "pictures to encode; \"-\" reads standard input, and a FIFO or another stream is read to "
                    "its end (a FIFO waits for a writer, as with any Unix tool)")
        ->type_name("")
        ->required();
    sub->add_option("-o,--output", o->output,
                    "the field file of a single picture (\"-\", a FIFO or a device is written as a stream, a "
                    "symlink is written through); with several pictures, a folder that receives NAME.field for "
                    "each (created if missing)")
        ->type_name("OUT")
        ->required();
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
                        "compressed bits per pixel to aim at, above 0 and at most 100; the pictures form a "
                        "sequence whose rate control learns from each picture; the rate of every picture and "
                        "field and the sequence's mean are printed")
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
                                     "factor both ways) to cover the size, then cut out the centre");
    CLI::Option *crop =
        sub->add_flag("--crop", o->crop, "cut the centre of --size / --type out of a larger picture, unscaled");
    fit->excludes(crop);
    sub->add_flag("--native-order", o->native_order, "write the words in the machine's order instead");
    sub->add_option("-j,--jobs", o->jobs, "encode N pictures at once (default: all cores; 1 with --target-rate)")
        ->type_name("N")
        ->check(CLI::Range(0, 1024));
    sub->add_flag("-q,--quiet", o->quiet, "print only failures");
    sub->add_flag("--no-progress", o->no_progress, "no progress bar, even on a terminal");
    sub->callback([o] { run_encode(*o); });
}

}  // namespace morvel::cli
