// Decoding speed: whole decode calls on realistic fields at every depth, in
// fields and megapixels per second, and the reconstruction stages with their
// plain references beside them.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "decode/convert.h"
#include "reconstruct/bitmap.h"
#include "reconstruct/synthesis.h"
#include "tests/support/field_encoder.h"

namespace {

using morvel::DecoderState;

struct Frame {
    std::vector<uint32_t> words;
    uint32_t width, height, fields;
};

// A 720 x 576 frame of two fields, and a single 720 x 288 field (the size
// one field of that frame has, as a picture of its own).
const Frame &frame_720x576() {
    static const Frame f = [] {
        const auto coding = morvel::test::realistic_coding();
        return Frame{
            morvel::test::concat(
                morvel::test::encode_picture_field(morvel::test::make_test_picture(720, 288, 1), 720, 576, coding),
                morvel::test::encode_picture_field(morvel::test::make_test_picture(720, 288, 2), 720, 576, coding)),
            720, 576, 2};
    }();
    return f;
}

const Frame &field_720x288() {
    static const Frame f = [] {
        return Frame{morvel::test::encode_picture_field(morvel::test::make_test_picture(720, 288, 3), 720, 288,
                                                        morvel::test::realistic_coding()),
                     720, 288, 1};
    }();
    return f;
}

void report(benchmark::State &run, const Frame &f) {
    const double iterations = static_cast<double>(run.iterations());
    run.counters["fields/s"] = benchmark::Counter(iterations * f.fields, benchmark::Counter::kIsRate);
    run.counters["MP/s"] = benchmark::Counter(iterations * f.width * f.height / 1e6, benchmark::Counter::kIsRate);
    run.counters["bits/pixel"] = 32.0 * static_cast<double>(f.words.size()) / (f.width * f.height);
}

void decode(benchmark::State &run, const Frame &f) {
    auto state = std::make_unique<DecoderState>();
    const uint32_t depth = static_cast<uint32_t>(run.range(0));
    morvel::set_output_depth(*state, depth);
    std::vector<uint8_t> bits(morvel::bitmap_row_size(f.width, depth) * f.height);
    for (auto _ : run) {
        const morvel::DecodeOutcome outcome = morvel::decode_with_outcome(
            *state, f.words.data(), bits.data(), static_cast<uint32_t>(4 * f.words.size()), {f.width, f.height}, 0);
        if (outcome.status != morvel::DecodeStatus::decoded) run.SkipWithError("the field did not decode");
        benchmark::DoNotOptimize(bits.data());
    }
    report(run, f);
}

void BM_Decode720x576(benchmark::State &run) {
    decode(run, frame_720x576());
}
void BM_Decode720x288(benchmark::State &run) {
    decode(run, field_720x288());
}
BENCHMARK(BM_Decode720x576)->ArgName("depth")->Arg(16)->Arg(24)->Arg(32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Decode720x288)->ArgName("depth")->Arg(16)->Arg(24)->Arg(32)->Unit(benchmark::kMillisecond);

// The stages of one 720 x 288 field of a full frame.
struct Planes {
    std::unique_ptr<DecoderState> state = std::make_unique<DecoderState>();
    std::vector<float> buffer = std::vector<float>(morvel::kPlaneBufferFloats);
    morvel::CoefficientPlanes planes{};
    Planes() {
        morvel::test::prepare_geometry(*state, 720, 576);
        planes = {buffer.data(), buffer.data() + state->plane_size, buffer.data() + 2 * state->plane_size};
        uint32_t x = 1;
        for (float &v : buffer) v = static_cast<float>((x = x * 1664525u + 1013904223u) >> 24) - 128.0f;
        state->output_depth = 24;
    }
};

void BM_InverseTransform(benchmark::State &run) {
    Planes p;
    const bool reference = run.range(0) != 0;
    for (auto _ : run) {
        if (reference)
            morvel::inverse_transform_ref(*p.state, p.planes);
        else
            morvel::inverse_transform(*p.state, p.planes);
        benchmark::DoNotOptimize(p.buffer.data());
    }
    run.counters["MP/s"] =
        benchmark::Counter(static_cast<double>(run.iterations()) * 720 * 288 / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_InverseTransform)->ArgName("reference")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_WriteBitmap(benchmark::State &run) {
    Planes p;
    p.state->output_depth = static_cast<uint8_t>(run.range(0));
    const bool reference = run.range(1) != 0;
    for (float &v : p.buffer) v *= 0.5f;
    BITMAPINFOHEADER header{};
    header.biWidth = 720;
    header.biHeight = 288;
    std::vector<uint8_t> bits(morvel::bitmap_row_size(720, p.state->output_depth) * 288);
    for (auto _ : run) {
        if (reference)
            morvel::write_bitmap_ref(*p.state, p.planes, header, bits.data());
        else
            morvel::write_bitmap(*p.state, p.planes, header, bits.data());
        benchmark::DoNotOptimize(bits.data());
    }
    run.counters["MP/s"] =
        benchmark::Counter(static_cast<double>(run.iterations()) * 720 * 288 / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WriteBitmap)
    ->ArgNames({"depth", "reference"})
    ->ArgsProduct({{16, 24, 32}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
