// Whole decodes: ours (the decode call at 24 bits) and libjpeg-turbo's
// (TurboJPEG into BGR, native builds) of the same photograph at the same
// rate, the stress fields, every output depth, and batches on every core.
#include <benchmark/benchmark.h>
#if MORVEL_BENCH_CODING
#include <turbojpeg.h>
#endif

#include <memory>
#include <string>
#include <vector>

#include "bench/pictures.h"
#include "bench/suite.h"
#include "decode/convert.h"
#include "reconstruct/bitmap.h"

namespace morvel::bench {

// Times whole decodes of pictures that are already coded and registers each run under a name.
// register_decode_benchmarks looks the pictures up and hands each run a reference, so the pictures
// must outlive registration and still exist when the runs start. A run sets up its decoder state
// and output buffer before the timed loop and reuses them in every pass, which keeps allocation of
// that buffer out of the figures. In the batch runs each thread builds its own decoder, so no
// state is shared between them.
void count_pictures(benchmark::State &run, const CodedPicture &c, double bpp) {
    const double n = static_cast<double>(run.iterations());
    run.counters["fields/s"] = benchmark::Counter(n * c.fields, benchmark::Counter::kIsRate);
    // The count is a double and comes first, so the whole product is computed in floating point.
    // One 720x576 picture adds 0.41472 megapixels, and kIsRate divides the sum by the elapsed
    // time.
    run.counters["MP/s"] = benchmark::Counter(n * c.width * c.height / 1e6, benchmark::Counter::kIsRate);
    run.counters["bpp"] = bpp;
}

namespace {

// One decoder state per caller (per thread in the batch runs).
struct Decoder {
    morvel::DecoderStateHandle state = morvel::make_decoder_state();
    std::vector<uint8_t> bits;
    // The depth and the buffer belong together: a decoder may only be given pictures whose bitmap
    // at this depth fits the one it was built for. At 720x576 and 24 bits that is 2160 * 576 =
    // 1244160 bytes.
    explicit Decoder(const CodedPicture &c, uint32_t depth) {
        set_output_depth(*state, depth);
        bits.resize(bitmap_row_size(c.width, depth) * c.height);
    }
    bool decode(const CodedPicture &c) {
        // The size is passed in bytes, four for each word.
        const DecodeOutcome o = decode_with_outcome(*state, c.words.data(), bits.data(),
                                                    static_cast<uint32_t>(4 * c.words.size()), {c.width, c.height}, 0);
        // A frame of which only the first field decoded counts as a failure here, so a run never
        // times half the work unnoticed.
        return o.status == DecodeStatus::decoded;
    }
};

void decode_ours(benchmark::State &run, const CodedPicture &c, uint32_t depth) {
    Decoder d(c, depth);
    for (auto _ : run) {
        if (!d.decode(c)) run.SkipWithError("the picture did not decode");
        // Makes the buffer's address count as used, so the compiler cannot treat the output as
        // unneeded.
        benchmark::DoNotOptimize(d.bits.data());
    }
    count_pictures(run, c, c.bpp);
}

#if MORVEL_BENCH_CODING
void decode_jpeg(benchmark::State &run, const CodedPicture &c) {
    tjhandle h = tjInitDecompress();
    std::vector<uint8_t> bgr(static_cast<size_t>(c.width) * c.height * 3);
    for (auto _ : run) {
        // A pitch of 0 means rows without padding, which matches the buffer of width * 3 bytes a
        // row.
        if (tjDecompress2(h, c.jpeg.data(), static_cast<unsigned long>(c.jpeg.size()), bgr.data(),
                          static_cast<int>(c.width), 0, static_cast<int>(c.height), TJPF_BGR, 0) != 0)
            run.SkipWithError("the JPEG did not decode");
        benchmark::DoNotOptimize(bgr.data());
    }
    tjDestroy(h);
    count_pictures(run, c, c.jpeg_bpp);
}
#endif

// The benchmark library calls this once in each thread and adds up the items of all threads, so
// the reported rate is that of the whole batch.
void decode_batch(benchmark::State &run, const CodedPicture &c) {
    Decoder d(c, 24);  // this thread's own
    for (auto _ : run) {
        if (!d.decode(c)) run.SkipWithError("the picture did not decode");
        benchmark::DoNotOptimize(d.bits.data());
    }
    run.SetItemsProcessed(static_cast<int64_t>(run.iterations()) * c.fields);
}

constexpr struct {
    uint32_t width, height;
} kSizes[] = {{720, 576}, {720, 288}};

std::string size_name(uint32_t w, uint32_t h) {
    return std::to_string(w) + "x" + std::to_string(h);
}

}  // namespace

void register_decode_benchmarks(const SuiteOptions &options) {
    for (const auto &s : kSizes) {
        for (int r = 0; r < 3; ++r) {
            // The lambdas below capture this reference, not a copy of the picture.
            const CodedPicture &c = photo_picture(s.width, s.height, r);
            const std::string tail = size_name(s.width, s.height) + "/" + kRatePoints[r].name;
            benchmark::RegisterBenchmark(("decode/ours/" + tail).c_str(),
                                         [&c](benchmark::State &run) { decode_ours(run, c, 24); })
                ->Unit(benchmark::kMillisecond);
#if MORVEL_BENCH_CODING
            benchmark::RegisterBenchmark(("decode/jpeg/" + tail).c_str(),
                                         [&c](benchmark::State &run) { decode_jpeg(run, c); })
                ->Unit(benchmark::kMillisecond);
#endif
            register_module_decode(tail, c);
        }
    }
    for (int k = 0; k < kStressKinds; ++k) {
        const CodedPicture &c = stress_field(static_cast<StressKind>(k));
        benchmark::RegisterBenchmark((std::string("stress/") + stress_name(static_cast<StressKind>(k))).c_str(),
                                     [&c](benchmark::State &run) { decode_ours(run, c, 24); })
            ->Unit(benchmark::kMillisecond);
    }
    // The index picks the rate point while the names below spell it out as text, so the two must
    // be changed together.
    const CodedPicture &frame = photo_picture(720, 576, 1);
    // 24 bits is missing because the runs above already time this frame at that depth.
    for (uint32_t depth : {16u, 32u}) {
        benchmark::RegisterBenchmark(("depth/" + std::to_string(depth) + "/720x576/medium").c_str(),
                                     [&frame, depth](benchmark::State &run) { decode_ours(run, frame, depth); })
            ->Unit(benchmark::kMillisecond);
    }
    const CodedPicture &field = photo_picture(720, 288, 1);
    auto *batch = benchmark::RegisterBenchmark("batch/720x288/medium",
                                               [&field](benchmark::State &run) { decode_batch(run, field); });
    // Rates are taken from wall time, since processor time would not show how well the threads run
    // side by side.
    batch->UseRealTime()->Unit(benchmark::kMillisecond);
    for (int t : options.thread_counts) batch->Threads(t);
}

}  // namespace morvel::bench
