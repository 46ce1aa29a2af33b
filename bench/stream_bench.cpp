// Field streams out of the tool (native builds): what `morvel decode --stream`
// does for each picture on one thread (the split at the field headers, the
// decode, the frame of the stream, without the write to the pipe), for each
// stream format against the raw BGR stream, that is against decoding alone;
// and ffmpeg's own rate for a y4m stream into FFV1, the next step of an
// archive pipeline, to show where such a pipeline's limit lies.
//   stream/raw/RATE          frames of top-down BGR24
//   stream/yuv444p/RATE      the y4m 4:4:4 stream, converted from the RGB bitmap
//   stream/yuv422p/RATE      the decoder's own 4:2:2 samples at 8 bits
//   stream/yuv422p10/RATE    at 10 bits
//   stream/ffmpeg_ffv1/FORMAT  ffmpeg -f yuv4mpegpipe -i - -c:v ffv1 -f null -, per frame
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/pictures.h"
#include "bench/suite.h"
#include "cli/field_decoder.h"
#include "cli/field_stream.h"
#include "cli/video_stream.h"

namespace morvel::bench {
namespace {

constexpr int kStreamPictures = 16;

cli::StreamFormat format_of(int format) {
    cli::StreamFormat f;
    f.kind = format == 0 ? cli::StreamKind::raw : cli::StreamKind::y4m;
    f.pixel_format = format == 2   ? cli::PixelFormat::yuv422p
                     : format == 3 ? cli::PixelFormat::yuv422p10
                                   : cli::PixelFormat::yuv444p;
    f.width = 720;
    f.height = 576;
    f.rate = "25:1";
    f.interlace = 'b';
    f.sample_aspect = {16, 15};
    return f;
}

// The stream of the frame at the rate point, its words in the machine's order.
std::vector<uint32_t> stream_words(int rate) {
    const CodedPicture &c = photo_picture(720, 576, rate);
    std::vector<uint32_t> words;
    for (int i = 0; i < kStreamPictures; ++i) words.insert(words.end(), c.words.begin(), c.words.end());
    return words;
}

void decode_stream(benchmark::State &state, int format, int rate) {
    const std::vector<uint32_t> words = stream_words(rate);
    const cli::StreamFormat stream = format_of(format);
    cli::FieldDecoder decoder;
    std::vector<uint8_t> frame;
    const PictureSize size{720, 576};
    for (auto _ : state) {
        std::size_t read = 0;
        cli::WordWindow window(
            [&](uint8_t *out, std::size_t n) {
                const std::size_t give = std::min(n, words.size() * 4 - read);
                std::memcpy(out, reinterpret_cast<const uint8_t *>(words.data()) + read, give);
                read += give;
                return give;
            },
            cli::WordOrder::native);
        cli::StreamSplitter splitter(window, true);
        while (const std::optional<cli::StreamPiece> piece = splitter.next()) {
            const std::span<const uint32_t> span = window.span(piece->begin, piece->end);
            const std::vector<uint32_t> own(span.begin(), span.end());
            if (cli::takes_samples(stream)) {
                SamplePlanes planes;
                cli::sample_frame(stream, planes, frame);
                decoder.decode_samples(own, size, planes);
            } else {
                cli::stream_frame(stream, decoder.decode(own, size, 24), frame);
            }
            benchmark::DoNotOptimize(frame.data());
            window.drop_before(piece->end);
        }
    }
    state.counters["frames_per_second"] =
        benchmark::Counter(static_cast<double>(kStreamPictures), benchmark::Counter::kIsIterationInvariantRate);
    state.SetItemsProcessed(state.iterations() * kStreamPictures);
}

// ffmpeg encoding a y4m stream of the frame into FFV1, thrown away: its
// whole run over the stream, per frame (the process's start included, over
// 50 frames).
void ffmpeg_ffv1(benchmark::State &state, int format) {
    const cli::StreamFormat stream = format_of(format);
    const std::vector<uint32_t> words = photo_picture(720, 576, 1).words;
    cli::FieldDecoder decoder;
    std::vector<uint8_t> frame;
    if (cli::takes_samples(stream)) {
        SamplePlanes planes;
        cli::sample_frame(stream, planes, frame);
        decoder.decode_samples(words, {720, 576}, planes);
    } else {
        cli::stream_frame(stream, decoder.decode(words, {720, 576}, 24), frame);
    }
    const std::string header = cli::stream_header(stream);
    constexpr int kFrames = 50;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        std::FILE *pipe = ::popen("ffmpeg -v error -nostdin -f yuv4mpegpipe -i - -c:v ffv1 -level 3 -threads 1 -f null -", "w");
        if (pipe == nullptr) {
            state.SkipWithError("ffmpeg could not be started");
            return;
        }
        std::fwrite(header.data(), 1, header.size(), pipe);
        for (int i = 0; i < kFrames; ++i) std::fwrite(frame.data(), 1, frame.size(), pipe);
        if (::pclose(pipe) != 0) {
            state.SkipWithError("ffmpeg failed (is the Debian package ffmpeg installed?)");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
                               kFrames);
    }
}

}  // namespace

void register_stream_benchmarks() {
    static const char *const kFormats[] = {"raw", "yuv444p", "yuv422p", "yuv422p10"};
    for (int rate = 0; rate < 3; ++rate)
        for (int format = 0; format < 4; ++format)
            benchmark::RegisterBenchmark(
                (std::string("stream/") + kFormats[format] + "/" + kRatePoints[rate].name).c_str(), decode_stream,
                format, rate)
                ->Unit(benchmark::kMillisecond);
    for (const int format : {1, 3})
        benchmark::RegisterBenchmark((std::string("stream/ffmpeg_ffv1/") + kFormats[format]).c_str(), ffmpeg_ffv1,
                                     format)
            ->UseManualTime()
            ->Iterations(3)
            ->Unit(benchmark::kMillisecond);
}

}  // namespace morvel::bench
