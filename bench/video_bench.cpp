// The tool's encode of a video as a pipeline runs it (native builds): whole
// `morvel encode` commands on a 720 x 576 4:2:2 YUV4MPEG2 file (a pan across
// the benchmark photograph, 8 bits, bottom field first, 750 frames), at a quality and at
// a target rate, on one thread and on every core, into a field stream on
// /dev/null; and ffmpeg's own encode of the same file into FFV1 (level 3, its
// own threads), the other end of an archive's pipeline, to show where a
// pipeline's limit lies. The file is read from the page cache; each figure
// is the whole command's time, process start included.
//   video/encode/quality/threads:N   --quality 75 (the default) -j N
//   video/encode/rate/threads:N      --target-rate 4.5 -j N (quality 75's rate on this video: 4.59)
//   video/ffv1                       ffmpeg -i FILE -c:v ffv1 -level 3 -f null -
#include <benchmark/benchmark.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench/pictures.h"
#include "bench/suite.h"
#include "pictures/picture_file.h"

namespace morvel::bench {
namespace {

// 30 s of video at 25 a second: long enough that what a run costs once (the
// process, the threads, their first pictures' memory) is a small part.
constexpr int kFrames = 750;
constexpr int kPanFrames = 120;  // the pan comes back to its start after these
constexpr int kWidth = 720, kHeight = 576;

uint8_t studio(double v) {
    return static_cast<uint8_t>(std::lround(std::fmin(255.0, std::fmax(0.0, v))));
}

// Frame n of the pan: a window of the photograph fitted to 960 x 768, two
// pixels right and one down from the last, in BT.601 studio range with each
// pair's chroma the mean of its two; Y, U, V planes.
std::vector<uint8_t> pan_frame(const encode::RgbPicture &photo, int n) {
    std::vector<uint8_t> frame(kWidth * kHeight * 2);
    uint8_t *y = frame.data(), *u = y + kWidth * kHeight, *v = u + kWidth / 2 * kHeight;
    for (int r = 0; r < kHeight; ++r)
        for (int x = 0; x < kWidth; x += 2) {
            double cb = 0, cr = 0;
            for (int k = 0; k < 2; ++k) {
                const uint8_t *p = &photo.rgb[(static_cast<size_t>(r + n) * photo.width + x + k + 2 * n) * 3];
                const double red = p[0], green = p[1], blue = p[2];
                y[r * kWidth + x + k] = studio(16 + (65.481 * red + 128.553 * green + 24.966 * blue) / 255);
                cb += 128 + (-37.797 * red - 74.203 * green + 112.0 * blue) / 255;
                cr += 128 + (112.0 * red - 93.786 * green - 18.214 * blue) / 255;
            }
            u[r * kWidth / 2 + x / 2] = studio(cb / 2);
            v[r * kWidth / 2 + x / 2] = studio(cr / 2);
        }
    return frame;
}

// The video file, made once per run of the suite (and so in the page cache),
// removed at its end.
const std::string &video_file() {
    static const std::string path = [] {
        const std::filesystem::path file = std::filesystem::temp_directory_path() / "morvel-bench-pan-422.y4m";
        const encode::RgbPicture &photo = fitted_photograph(960, 768);
        std::vector<std::vector<uint8_t>> frames;
        for (int n = 0; n < kPanFrames; ++n) frames.push_back(pan_frame(photo, n));
        std::FILE *f = std::fopen(file.c_str(), "wb");
        if (!f) return std::string();
        std::fprintf(f, "YUV4MPEG2 W%d H%d F25:1 Ib A16:15 C422 XCOLORRANGE=LIMITED\n", kWidth, kHeight);
        for (int n = 0; n < kFrames; ++n) {
            std::fputs("FRAME\n", f);
            std::fwrite(frames[n % kPanFrames].data(), 1, frames[n % kPanFrames].size(), f);
        }
        if (std::fclose(f) != 0) return std::string();
        std::atexit(
            [] { std::filesystem::remove(std::filesystem::temp_directory_path() / "morvel-bench-pan-422.y4m"); });
        return file.string();
    }();
    return path;
}

void run_command(benchmark::State &run, const std::string &command, int threads) {
    if (video_file().empty()) {
        run.SkipWithError("cannot write the video file");
        return;
    }
    for (auto _ : run) {
        const int status = std::system(command.c_str());
        if (status != 0) {
            run.SkipWithError(("status " + std::to_string(status) + ": " + command).c_str());
            return;
        }
    }
    run.counters["pictures_per_second"] = benchmark::Counter(
        static_cast<double>(kFrames) * static_cast<double>(run.iterations()), benchmark::Counter::kIsRate);
    run.counters["workers"] = threads;  // 0: ffmpeg's own
}

std::string morvel_encode(const std::string &settings, int threads) {
    return "'" MORVEL_TOOL_PATH "' encode '" + video_file() + "' " + settings +
           " --stream -o /dev/null -q --no-progress -j " + std::to_string(threads);
}

}  // namespace

void register_video_benchmarks(const SuiteOptions &options) {
    const int cores = options.thread_counts.empty() ? 1 : options.thread_counts.back();
    for (const auto &[name, settings] :
         {std::pair<const char *, const char *>{"quality", "--quality 75"}, {"rate", "--target-rate 4.5"}}) {
        auto *b = benchmark::RegisterBenchmark((std::string("video/encode/") + name).c_str(),
                                               [settings = std::string(settings)](benchmark::State &run) {
                                                   const int threads = static_cast<int>(run.range(0));
                                                   run_command(run, morvel_encode(settings, threads), threads);
                                               });
        b->ArgName("threads")->Arg(1)->Arg(cores)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(1);
    }
    benchmark::RegisterBenchmark(
        "video/ffv1",
        [](benchmark::State &run) {
            run_command(run, "ffmpeg -v error -nostdin -i '" + video_file() + "' -c:v ffv1 -level 3 -f null -", 0);
        })
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
}

}  // namespace morvel::bench
