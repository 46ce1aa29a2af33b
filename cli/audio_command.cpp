// Mu-law audio as the recordings carry it, one code per sample, either in
// order or in groups of four stored in reverse (four codes packed into a word
// most significant byte first), converted to and from 16-bit WAV files.
#include "cli/audio_command.h"

#include <sndfile.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cli/files.h"
#include "cli/tool_error.h"
#include "morvel.h"

namespace morvel::cli {
namespace {

// Filled in by the command-line parser before either conversion runs. The decode and encode
// subcommands hold separate instances, so an option given to one does not reach the other.
struct AudioOptions {
    std::string input;
    std::string output;
    bool swapped = false;
    int rate = 0;  // 0: not given
};

constexpr int kDefaultRate = 8000;
constexpr std::size_t kMaxAudioBytes = std::size_t{1} << 31;
// A WAV file of kMaxAudioBytes samples of up to 16 bits, and its header.
constexpr std::size_t kMaxWavFileBytes = 2 * kMaxAudioBytes + (std::size_t{1} << 20);

// A WAV file in memory, for libsndfile: inputs and outputs may be streams,
// which a WAV writer (seeking back to complete its header) or reader cannot
// work on directly.
struct MemoryFile {
    std::vector<uint8_t> bytes;
    // Byte offset of the next read or write. A seek may put it past the end: a read there yields
    // nothing, a write there grows the vector.
    sf_count_t at = 0;
};

// The user pointer is the last argument of sf_open_virtual, which in both callers is the address
// of a MemoryFile. Passing another type there would make this cast invalid.
MemoryFile &memory(void *user) {
    return *static_cast<MemoryFile *>(user);
}

// The lambdas capture nothing, because SF_VIRTUAL_IO holds plain C function pointers. Their state
// lives in the MemoryFile instead and reaches them through the user pointer.
SF_VIRTUAL_IO memory_io() {
    SF_VIRTUAL_IO io{};
    io.get_filelen = [](void *user) { return static_cast<sf_count_t>(memory(user).bytes.size()); };
    io.seek = [](sf_count_t offset, int whence, void *user) -> sf_count_t {
        MemoryFile &f = memory(user);
        // A whence other than SEEK_CUR and SEEK_END counts from the start. With 44 bytes held,
        // SEEK_END and offset -4 lead to position 40.
        const sf_count_t base = whence == SEEK_CUR ? f.at : whence == SEEK_END ? static_cast<sf_count_t>(f.bytes.size()) : 0;
        // A target before the start is refused and leaves the position unchanged, while one past
        // the end is accepted.
        if (base + offset < 0) return -1;
        f.at = base + offset;
        return f.at;
    };
    io.read = [](void *ptr, sf_count_t count, void *user) -> sf_count_t {
        MemoryFile &f = memory(user);
        const auto size = static_cast<sf_count_t>(f.bytes.size());
        // Clips the request to what is left: at position 90 of 100 bytes, a request for 16 gives
        // 10. At or past the end the result is 0, which tells libsndfile that the data has ended.
        const sf_count_t n = f.at >= size ? 0 : std::min(count, size - f.at);
        std::copy_n(f.bytes.data() + f.at, n, static_cast<uint8_t *>(ptr));
        f.at += n;
        return n;
    };
    io.write = [](const void *ptr, sf_count_t count, void *user) -> sf_count_t {
        MemoryFile &f = memory(user);
        const auto end = static_cast<std::size_t>(f.at + count);
        // Grows the vector only if the write passes its end. When libsndfile goes back to complete
        // the header, the bytes are replaced in place and the samples behind them stay.
        if (f.bytes.size() < end) f.bytes.resize(end);
        std::copy_n(static_cast<const uint8_t *>(ptr), count, f.bytes.data() + f.at);
        f.at += count;
        return count;
    };
    io.tell = [](void *user) { return memory(user).at; };
    return io;
}

// The status line goes where the output does not.
void report(const AudioOptions &o, const std::string &what) {
    print_text(is_standard_output(o.output) ? stderr : stdout,
               input_name(o.input) + " -> " + output_name(o.output) + ": " + what + "\n");
}

// The duration divides in floating point: 12000 samples at 8000 Hz give "1.50 s", where integer
// division would give 1.
std::string describe(std::size_t samples, int rate, bool swapped) {
    char text[160];
    std::snprintf(text, sizeof text, "%zu samples, %d Hz, %.2f s%s", samples, rate, static_cast<double>(samples) / rate,
                  swapped ? ", groups of four reversed" : "");
    return text;
}

// Builds the complete WAV file in memory and writes the output as the last step, so a failed
// conversion ends before write_file is reached.
void decode_audio(const AudioOptions &o) {
    refuse_output_over_input({o.input}, {o.output});
    const std::vector<uint8_t> codes = read_file(o.input, kMaxAudioBytes);
    // The swapping decoder takes a number of groups, so a partial one cannot be passed to it: 10
    // bytes would count as 2 groups, and the last 2 samples would stay zero.
    if (o.swapped && codes.size() % 4 != 0)
        throw ToolError(input_name(o.input) + ": " + std::to_string(codes.size()) +
                        " bytes is not a whole number of groups of four (--swapped)");
    std::vector<int16_t> samples(codes.size());
    if (o.swapped)
        g711_ulaw2linear_swap_word(codes.data(), samples.data(), static_cast<int32_t>(codes.size() / 4));
    else
        g711_ulaw2linear(codes.data(), samples.data(), static_cast<int32_t>(codes.size()));

    // The option's range starts at 1, so 0 can only mean that no --rate was given.
    const int rate = o.rate ? o.rate : kDefaultRate;
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    MemoryFile file;
    SF_VIRTUAL_IO io = memory_io();
    // The callbacks write into file until sf_close returns, so it has to outlive the handle.
    SNDFILE *wav = sf_open_virtual(&io, SFM_WRITE, &info, &file);
    // There is no handle to ask after a failed open; with a null one, sf_strerror reports that
    // failure.
    if (!wav) throw ToolError("cannot write " + output_name(o.output) + ": " + sf_strerror(nullptr));
    const auto written = sf_write_short(wav, samples.data(), static_cast<sf_count_t>(samples.size()));
    // Copied before sf_close, because the message is fetched through the handle, which is gone
    // afterwards.
    const std::string error = sf_strerror(wav);
    // Closing comes first in the condition so that it happens whatever the number of samples
    // written. It also completes the header, so file.bytes is ready for write_file only after this
    // line.
    if (sf_close(wav) != 0 || written != static_cast<sf_count_t>(samples.size()))
        throw ToolError("cannot write " + output_name(o.output) + ": " + error);
    write_file(o.output, file.bytes);
    report(o, describe(samples.size(), rate, o.swapped));
}

// Reads the WAV file from memory, checks that it is mono and at the expected rate, and encodes its
// samples in one call. Both orders go through the same library routine; they differ in whether its
// reversal is kept or undone.
void encode_audio(const AudioOptions &o) {
    refuse_output_over_input({o.input}, {o.output});
    MemoryFile file{read_file(o.input, kMaxWavFileBytes), 0};
    SF_VIRTUAL_IO io = memory_io();
    // Zeroed because libsndfile expects a format of 0 when it is to recognize the file itself; it
    // then fills in the rate, channels and frames.
    SF_INFO info{};
    // Closes the handle on each throw below as well as at the end. Declared after file, it is
    // destroyed first, so sf_close still finds the buffer alive.
    std::unique_ptr<SNDFILE, int (*)(SNDFILE *)> wav(sf_open_virtual(&io, SFM_READ, &info, &file), sf_close);
    if (!wav) throw ToolError("cannot read " + input_name(o.input) + ": " + sf_strerror(nullptr));
    if (info.channels != 1)
        throw ToolError(input_name(o.input) + ": " + std::to_string(info.channels) + " channels; mu-law audio is mono");
    if (o.rate && info.samplerate != o.rate)
        throw ToolError(input_name(o.input) + ": " + std::to_string(info.samplerate) + " Hz, not " + std::to_string(o.rate) +
                        " Hz (this command does not resample)");
    // The frame count comes from the input's header, so it is bounded before it sizes an
    // allocation: at two bytes per sample, the limit comes to 4 GiB.
    if (info.frames < 0 || static_cast<uint64_t>(info.frames) > kMaxAudioBytes) throw ToolError(o.input + ": too long");

    std::vector<int16_t> samples(static_cast<std::size_t>(info.frames));
    // Counts frames, not samples; the two are equal because more than one channel was refused
    // above.
    const sf_count_t got = sf_readf_short(wav.get(), samples.data(), info.frames);
    if (got < 0) throw ToolError("cannot read " + input_name(o.input) + ": " + sf_strerror(wav.get()));
    // Fewer frames may arrive than the header announced. Shrinking to the number read keeps the
    // unread zeros from being encoded as sound.
    samples.resize(static_cast<std::size_t>(got));

    // The reversed order works on whole groups: a last partial group is
    // completed with silence.
    const std::size_t read_count = samples.size();
    // Rounds up to a multiple of four: 10 samples become 12, while 8 stay 8 and an empty input
    // stays empty.
    if (o.swapped) samples.resize((samples.size() + 3) / 4 * 4, 0);
    std::vector<uint8_t> codes(samples.size());
    if (o.swapped) {
        g711_linear2ulaw_swap_word(codes.data(), samples.data(), static_cast<int32_t>(samples.size() / 4));
    } else {
        // The library encodes only in groups of four reversed: encode in that
        // form and undo the reversal.
        std::vector<int16_t> padded(samples);
        // The padding goes into a copy, so codes keeps the real length: 10 samples are encoded as
        // 12, and 10 codes are written.
        padded.resize((padded.size() + 3) / 4 * 4, 0);
        std::vector<uint8_t> grouped(padded.size());
        g711_linear2ulaw_swap_word(grouped.data(), padded.data(), static_cast<int32_t>(padded.size() / 4));
        // Takes the start of the group plus the mirrored place in it: i = 5 reads grouped[4 + 3 -
        // 1], which is 6. With 10 samples, i = 8 and 9 read 11 and 10, so the padding's codes at 8
        // and 9 are left out.
        for (std::size_t i = 0; i < codes.size(); ++i) codes[i] = grouped[(i & ~std::size_t{3}) + 3 - (i & 3)];
    }
    write_file(o.output, codes);
    std::string what = describe(codes.size(), info.samplerate, o.swapped);
    // The counts differ only with --swapped, where the padding becomes part of the output.
    if (codes.size() != read_count)
        what += ", " + std::to_string(codes.size() - read_count) + " samples of silence added to the last group";
    report(o, what);
}

void add_conversion(CLI::App &audio, const char *name, const char *about, const char *in_help, const char *out_help,
                    void (*run)(const AudioOptions &)) {
    // CLI11 keeps references to these fields and parses after this function has returned. The
    // callback's copy of the shared pointer keeps them alive until then.
    auto options = std::make_shared<AudioOptions>();
    CLI::App *sub = audio.add_subcommand(name, about);
    sub->add_option("IN", options->input,
                    std::string(in_help) +
                        "; \"-\" reads standard input, and a FIFO or another stream is read to its end (a FIFO "
                        "waits for a writer, as with any Unix tool)")
        ->type_name("")
        ->required();
    sub->add_option("OUT", options->output,
                    std::string(out_help) +
                        "; \"-\" (standard output), a FIFO or a device is written as a stream, a symlink is "
                        "written through")
        ->type_name("")
        ->required();
    sub->add_flag("--swapped", options->swapped,
                  "the codes lie in groups of four in reverse order (four codes packed into a 32-bit word "
                  "most significant byte first), as the recordings store them");
    sub->add_option("--rate", options->rate,
                    std::string("sample rate in Hz: ") + (run == decode_audio
                                                              ? "written into the WAV file (default 8000)"
                                                              : "the rate the WAV file must have (no resampling)"))
        ->type_name("HZ")
        ->check(CLI::Range(1, 1000000));
    // Runs once the subcommand's arguments are parsed. An exception from the conversion passes
    // through CLI11 to whoever started the parse.
    sub->callback([options, run] { run(*options); });
}

}  // namespace

void add_audio_command(CLI::App &app) {
    CLI::App *audio = app.add_subcommand("audio", "convert G.711 mu-law audio to and from WAV files");
    // Exactly one conversion has to be named; "audio" alone is a usage error.
    audio->require_subcommand(1);
    add_conversion(*audio, "decode", "mu-law bytes (one code per sample) to a 16-bit mono WAV file", "mu-law file",
                   "WAV file to write", decode_audio);
    add_conversion(*audio, "encode",
                   "a mono WAV file (any sample format; read as 16-bit) to mu-law bytes, one per sample", "WAV file",
                   "mu-law file to write", encode_audio);
}

}  // namespace morvel::cli
