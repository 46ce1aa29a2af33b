// morvel audio: mu-law bytes through a WAV file and back.
#include <sndfile.h>

#include <vector>

#include "audio/mulaw.h"
#include "tool_runner.h"

namespace morvel::cli::test {
namespace {

// A file that cannot be opened gives no samples and leaves rate and channels as the caller set
// them, so the caller's checks on these fail.
std::vector<int16_t> wav_samples(const std::filesystem::path &path, int &rate, int &channels) {
    SF_INFO info{};
    SNDFILE *f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f) return {};
    // libsndfile counts frames, one sample for each channel, so the buffer needs frames times
    // channels.
    std::vector<int16_t> samples(static_cast<std::size_t>(info.frames * info.channels));
    sf_readf_short(f, samples.data(), info.frames);
    sf_close(f);
    rate = info.samplerate;
    channels = info.channels;
    return samples;
}

// Samples are interleaved: {1, 2, 3, 4} with two channels makes two frames. The function returns
// void because ASSERT_NE needs that, and a failed assertion leaves only this helper, not the test
// that called it.
void write_wav(const std::filesystem::path &path, const std::vector<int16_t> &samples, int rate, int channels = 1) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE *f = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr);
    sf_writef_short(f, samples.data(), static_cast<sf_count_t>(samples.size() / channels));
    sf_close(f);
}

// Every code but 0x7F (the second code for zero, which comes back as 0xFF),
// with 0x00 twice to fill 64 groups, in an order that tells positions apart.
std::vector<uint8_t> all_codes() {
    std::vector<uint8_t> codes;
    for (int c = 0; c < 256; ++c)
        if (c != 0x7F) codes.push_back(static_cast<uint8_t>(c));
    // The loop leaves 255 codes; this one makes 256, a multiple of four, which the swapped order
    // needs.
    codes.push_back(0x00);
    std::vector<uint8_t> mixed;
    // 37 and 256 have no common factor, so the step visits every index once before it repeats: 0,
    // 37, 74 and so on, with i = 7 giving 259 - 256 = 3. Neighbours then differ by more than one,
    // and a swap within a group cannot go unnoticed.
    for (std::size_t i = 0; i < codes.size(); ++i) mixed.push_back(codes[(i * 37) % codes.size()]);
    return mixed;
}

// The parameter says whether the codes are stored with each group of four reversed.
class AudioCommand : public ToolTest, public ::testing::WithParamInterface<bool> {};

TEST_P(AudioCommand, RoundTripThroughWavGivesTheCodesBackAndTheLibrarysSamples) {
    const bool swapped = GetParam();
    const std::vector<uint8_t> codes = all_codes();
    write_bytes(path("in.ulaw"), codes);
    std::vector<std::string> decode = {"audio", "decode", "in.ulaw", "out.wav", "--rate", "16000"};
    if (swapped) decode.push_back("--swapped");
    const ToolRun d = run(decode);
    ASSERT_EQ(d.status, 0) << d.err;
    EXPECT_NE(d.out.find(std::to_string(codes.size()) + " samples, 16000 Hz"), std::string::npos) << d.out;

    int rate = 0, channels = 0;
    // The file is read with libsndfile itself, so the rate, channel count and samples are checked
    // apart from the tool's encoder.
    const std::vector<int16_t> samples = wav_samples(path("out.wav"), rate, channels);
    EXPECT_EQ(rate, 16000);
    EXPECT_EQ(channels, 1);
    ASSERT_EQ(samples.size(), codes.size());
    // For example, swapped sample 5 lies in the group that starts at 4 and has offset 1, so it
    // comes from code 4 + 3 - 1 = 6.
    for (std::size_t i = 0; i < codes.size(); ++i) {
        // In groups of four reversed, sample 4g + j comes from code 4g + 3 - j.
        const std::size_t from = swapped ? (i & ~std::size_t{3}) + 3 - (i & 3) : i;
        ASSERT_EQ(samples[i], kMuLawExpandTable[codes[from]]) << "sample " << i;
    }

    std::vector<std::string> encode = {"audio", "encode", "out.wav", "back.ulaw"};
    if (swapped) encode.push_back("--swapped");
    const ToolRun e = run(encode);
    ASSERT_EQ(e.status, 0) << e.err;
    // Encoding with the same order reverses each group a second time, which puts the codes back
    // where they were.
    EXPECT_EQ(read_bytes(path("back.ulaw")), codes);
}

INSTANTIATE_TEST_SUITE_P(InOrderAndSwapped, AudioCommand, ::testing::Bool(),
                         [](const auto &info) { return info.param ? "swapped" : "in_order"; });

TEST_F(ToolTest, AudioEncodeCompletesTheLastGroupOfFourWithSilence) {
    // Six samples fill one group and half of the next, so two zeros are added before the reversal.
    // The pair 32767 and -32768 also checks the extremes of the 16-bit range, which give the codes
    // 0x80 and 0x00.
    write_wav(path("in.wav"), {1000, -1000, 8000, 100, 32767, -32768}, 8000);
    const ToolRun r = run({"audio", "encode", "in.wav", "out.ulaw", "--swapped"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Codes of 1000, -1000, 8000, 100 reversed, then of 32767, -32768, 0, 0 reversed.
    EXPECT_EQ(read_bytes(path("out.ulaw")), (std::vector<uint8_t>{0xF2, 0xA0, 0x4E, 0xCE, 0xFF, 0xFF, 0x00, 0x80}));
    EXPECT_NE(r.out.find("2 samples of silence"), std::string::npos) << r.out;
}

TEST_F(ToolTest, AudioRefusesInputsItCannotConvertAndLeavesNoFile) {
    struct Case {
        const char *name;
        std::vector<std::string> args;
        const char *message;
    };
    // Five bytes are one whole group and one byte over, which the swapped order cannot place.
    write_bytes(path("odd.ulaw"), {1, 2, 3, 4, 5});
    write_wav(path("stereo.wav"), {1, 2, 3, 4}, 8000, 2);
    write_wav(path("fast.wav"), {1, 2, 3, 4}, 44100);
    write_bytes(path("text.wav"), {'n', 'o', 't', ' ', 'a', ' ', 'w', 'a', 'v'});
    const Case cases[] = {
        {"partial group", {"audio", "decode", "odd.ulaw", "out", "--swapped"}, "not a whole number of groups"},
        {"stereo", {"audio", "encode", "stereo.wav", "out"}, "2 channels"},
        {"other rate", {"audio", "encode", "fast.wav", "out", "--rate", "8000"}, "44100 Hz, not 8000 Hz"},
        {"not a WAV file", {"audio", "encode", "text.wav", "out"}, "cannot read text.wav"},
        {"missing input", {"audio", "decode", "missing.ulaw", "out"}, "cannot open missing.ulaw"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ToolRun r = run(c.args);
        // The command lines are well formed and the input is at fault, so the status is 1 and not
        // 2.
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << "one line: " << r.err;
        EXPECT_FALSE(std::filesystem::exists(path("out")));
    }
    // Comparing the whole list of files also shows a leftover under another name, such as a
    // temporary file.
    EXPECT_EQ(files(), (std::vector<std::string>{"fast.wav", "odd.ulaw", "stereo.wav", "text.wav"}));
}

}  // namespace
}  // namespace morvel::cli::test
