// Mu-law audio as the recordings carry it, one code per sample, either in
// order or in groups of four stored in reverse (four codes packed into a word
// most significant byte first), converted to and from 16-bit WAV files.
#include "cli/audio_command.h"

#include <sndfile.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cli/files.h"
#include "cli/tool_error.h"
#include "morvel.h"

namespace morvel::cli {
namespace {

struct AudioOptions {
    std::string input;
    std::string output;
    bool swapped = false;
    int rate = 0;  // 0: not given
};

constexpr int kDefaultRate = 8000;
constexpr std::size_t kMaxAudioBytes = std::size_t{1} << 31;

std::string describe(std::size_t samples, int rate, bool swapped) {
    char text[160];
    std::snprintf(text, sizeof text, "%zu samples, %d Hz, %.2f s%s", samples, rate, static_cast<double>(samples) / rate,
                  swapped ? ", groups of four reversed" : "");
    return text;
}

void decode_audio(const AudioOptions &o) {
    const std::vector<uint8_t> codes = read_file(o.input, kMaxAudioBytes);
    if (o.swapped && codes.size() % 4 != 0)
        throw ToolError(o.input + ": " + std::to_string(codes.size()) +
                        " bytes is not a whole number of groups of four (--swapped)");
    std::vector<int16_t> samples(codes.size());
    if (o.swapped)
        g711_ulaw2linear_swap_word(codes.data(), samples.data(), static_cast<int32_t>(codes.size() / 4));
    else
        g711_ulaw2linear(codes.data(), samples.data(), static_cast<int32_t>(codes.size()));

    const int rate = o.rate ? o.rate : kDefaultRate;
    OutputFile out(o.output);
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE *wav = sf_open_fd(out.descriptor(), SFM_WRITE, &info, SF_TRUE);
    if (!wav) throw ToolError("cannot write " + o.output + ": " + sf_strerror(nullptr));
    out.release_descriptor();
    const auto written = sf_write_short(wav, samples.data(), static_cast<sf_count_t>(samples.size()));
    const std::string error = sf_strerror(wav);
    if (sf_close(wav) != 0 || written != static_cast<sf_count_t>(samples.size()))
        throw ToolError("cannot write " + o.output + ": " + error);
    out.commit();
    std::printf("%s -> %s: %s\n", o.input.c_str(), o.output.c_str(), describe(samples.size(), rate, o.swapped).c_str());
}

void encode_audio(const AudioOptions &o) {
    SF_INFO info{};
    std::unique_ptr<SNDFILE, int (*)(SNDFILE *)> wav(sf_open(o.input.c_str(), SFM_READ, &info), sf_close);
    if (!wav) throw ToolError("cannot read " + o.input + ": " + sf_strerror(nullptr));
    if (info.channels != 1)
        throw ToolError(o.input + ": " + std::to_string(info.channels) + " channels; mu-law audio is mono");
    if (o.rate && info.samplerate != o.rate)
        throw ToolError(o.input + ": " + std::to_string(info.samplerate) + " Hz, not " + std::to_string(o.rate) +
                        " Hz (this command does not resample)");
    if (info.frames < 0 || static_cast<uint64_t>(info.frames) > kMaxAudioBytes) throw ToolError(o.input + ": too long");

    std::vector<int16_t> samples(static_cast<std::size_t>(info.frames));
    const sf_count_t got = sf_readf_short(wav.get(), samples.data(), info.frames);
    if (got < 0) throw ToolError("cannot read " + o.input + ": " + sf_strerror(wav.get()));
    samples.resize(static_cast<std::size_t>(got));

    // The reversed order works on whole groups: a last partial group is
    // completed with silence.
    const std::size_t read_count = samples.size();
    if (o.swapped) samples.resize((samples.size() + 3) / 4 * 4, 0);
    std::vector<uint8_t> codes(samples.size());
    if (o.swapped) {
        g711_linear2ulaw_swap_word(codes.data(), samples.data(), static_cast<int32_t>(samples.size() / 4));
    } else {
        // The library encodes only in groups of four reversed: encode in that
        // form and undo the reversal.
        std::vector<int16_t> padded(samples);
        padded.resize((padded.size() + 3) / 4 * 4, 0);
        std::vector<uint8_t> grouped(padded.size());
        g711_linear2ulaw_swap_word(grouped.data(), padded.data(), static_cast<int32_t>(padded.size() / 4));
        for (std::size_t i = 0; i < codes.size(); ++i) codes[i] = grouped[(i & ~std::size_t{3}) + 3 - (i & 3)];
    }
    write_file(o.output, codes);
    std::string what = describe(codes.size(), info.samplerate, o.swapped);
    if (codes.size() != read_count)
        what += ", " + std::to_string(codes.size() - read_count) + " samples of silence added to the last group";
    std::printf("%s -> %s: %s\n", o.input.c_str(), o.output.c_str(), what.c_str());
}

void add_conversion(CLI::App &audio, const char *name, const char *about, const char *in_help, const char *out_help,
                    void (*run)(const AudioOptions &)) {
    auto options = std::make_shared<AudioOptions>();
    CLI::App *sub = audio.add_subcommand(name, about);
    sub->add_option("IN", options->input, in_help)->type_name("")->required();
    sub->add_option("OUT", options->output, out_help)->type_name("")->required();
    sub->add_flag("--swapped", options->swapped,
                  "the codes lie in groups of four in reverse order (four codes packed into a 32-bit word "
                  "most significant byte first), as the recordings store them");
    sub->add_option("--rate", options->rate,
                    std::string("sample rate in Hz: ") + (run == decode_audio
                                                              ? "written into the WAV file (default 8000)"
                                                              : "the rate the WAV file must have (no resampling)"))
        ->type_name("HZ")
        ->check(CLI::Range(1, 1000000));
    sub->callback([options, run] { run(*options); });
}

}  // namespace

void add_audio_command(CLI::App &app) {
    CLI::App *audio = app.add_subcommand("audio", "convert G.711 mu-law audio to and from WAV files");
    audio->require_subcommand(1);
    add_conversion(*audio, "decode", "mu-law bytes (one code per sample) to a 16-bit mono WAV file", "mu-law file",
                   "WAV file to write", decode_audio);
    add_conversion(*audio, "encode",
                   "a mono WAV file (any sample format; read as 16-bit) to mu-law bytes, one per sample", "WAV file",
                   "mu-law file to write", encode_audio);
}

}  // namespace morvel::cli
