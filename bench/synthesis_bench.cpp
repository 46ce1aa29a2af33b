// The synthesis pass by pass: every column and row pass that the Y plane of
// a 720 x 288 field of the medium-rate 720 x 576 frame runs, each on the
// samples that the passes before it leave, and the whole inverse transform of
// the field at every rate, in the plain reference and every instruction set
// this processor runs.
//
// Only the pass itself is timed (manual time), by the time-stamp counter:
// cycles_per_output is time-stamp ticks (the processor's nominal clock, not
// its boosted one) per sample the pass writes.
//
// Registered when the program loads, so that the suite's main needs no list
// of this file's benchmarks.
#include <benchmark/benchmark.h>
#include <x86intrin.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/pictures.h"
#include "bench/suite.h"
#include "decode/convert.h"
#include "decode/decoder_state.h"
#include "fielddecode/bit_reader.h"
#include "fielddecode/coefficients.h"
#include "fielddecode/field.h"
#include "fielddecode/headers.h"
#include "fielddecode/huffman.h"
#include "format/geometry.h"
#include "format/layout.h"
#include "platform/cpu_features.h"
#include "reconstruct/synthesis.h"
#include "reconstruct/synthesis_kernels.h"

namespace morvel::bench {
namespace {

uint64_t ticks() {
    _mm_lfence();
    const uint64_t t = __rdtsc();
    _mm_lfence();
    return t;
}

// Time-stamp ticks per second, measured once against the steady clock.
double tick_rate() {
    static const double rate = [] {
        using Clock = std::chrono::steady_clock;
        const Clock::time_point t0 = Clock::now();
        const uint64_t k0 = ticks();
        while (Clock::now() - t0 < std::chrono::milliseconds(50)) {
        }
        const uint64_t k1 = ticks();
        const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
        return static_cast<double>(k1 - k0) / seconds;
    }();
    return rate;
}

// A decoder state prepared for a 720 x 576 frame and the planes of its first
// field as the field loop leaves them for the synthesis: every band decoded,
// scaled and placed, absent ones zero.
struct FieldPlanes {
    std::unique_ptr<DecoderState> state = std::make_unique<DecoderState>();
    std::vector<float> buffer = std::vector<float>(kPlaneBufferFloats, 0.0f);
    CoefficientPlanes planes{};
};

std::unique_ptr<FieldPlanes> decode_bands(const CodedPicture &c) {
    auto f = std::make_unique<FieldPlanes>();
    DecoderState &s = *f->state;
    prepare_for_picture(s, c.width, c.height);
    const int32_t n = s.plane_geometry.plane_size;
    f->planes = {f->buffer.data(), f->buffer.data() + n, f->buffer.data() + 2 * n};
    BitReader reader{};
    reader_reset(reader, c.words.data(), static_cast<uint32_t>(c.words.size()));
    if (!read_field_header(reader, s.field_header)) return f;
    for (int32_t p = 0; p < kBandCount; ++p) {
        const SubbandDescriptor &band = s.layout.bands[DECODE_ORDER[p]];
        BandHeader header;
        if (read_band_header(reader, header) != BAND_HEADER_OK) break;
        if (!header.absent) {
            select_huffman_table(s.huffman, header.coding_mode, band.component);
            decode_band_coefficients(reader, *s.huffman.current, header.coding_mode, s.coefficients,
                                     band.width * band.height);
            scale_and_place_band(band, header.bin_width, s.coefficients, f->planes);
        } else if (p + 1 < kBandCount) {
            skip_to_delimiter(reader);
        }
    }
    return f;
}

const FieldPlanes &field_planes(int rate_point) {
    static std::map<int, std::unique_ptr<FieldPlanes>> cache;
    std::unique_ptr<FieldPlanes> &f = cache[rate_point];
    if (!f) f = decode_bands(photo_picture(720, 576, rate_point));
    return *f;
}

// One pass of the Y plane's schedule: a region of `columns` x `rows` samples
// at the plane's start, synthesised along its columns or along its rows.
struct Pass {
    bool along_columns;
    int32_t level;
    int32_t columns, rows;
};

std::vector<Pass> y_schedule(const SubbandLayout &layout) {
    const int32_t *W = layout.level_widths;
    const int32_t *H = layout.level_heights;
    std::vector<Pass> passes;
    for (int32_t g = 4; g >= 1; --g) {
        passes.push_back({true, g, W[g], H[g - 1]});
        passes.push_back({false, g, W[g], H[g - 1]});
    }
    passes.push_back({false, 0, W[0], H[0]});
    return passes;
}

// variant: -1 the plain reference, otherwise a SimdLevel.
void run_pass(SynthesisScratch &scratch, float *plane, int32_t stride, const Pass &p, int variant) {
    const SynthesisKernels passes = variant_kernels(variant, synthesis_kernels_ref, synthesis_kernels_for);
    if (p.along_columns)
        passes.columns(scratch, plane, p.columns, p.rows, stride);
    else
        passes.rows(scratch, plane, p.columns, p.rows, stride);
}

// The Y plane of the medium-rate field as it stands before pass `index`.
const std::vector<float> &y_before_pass(size_t index) {
    static std::vector<std::vector<float>> before;
    if (before.empty()) {
        const FieldPlanes &f = field_planes(1);
        auto scratch = std::make_unique<SynthesisScratch>();
        const PlaneGeometry &g = f.state->plane_geometry;
        std::vector<float> y(f.planes.y, f.planes.y + g.plane_size);
        for (const Pass &p : y_schedule(f.state->layout)) {
            before.push_back(y);
            run_pass(*scratch, y.data(), g.width, p, -1);
        }
    }
    return before[index];
}

void count_outputs(benchmark::State &run, uint64_t pass_ticks, double outputs) {
    const double n = static_cast<double>(run.iterations());
    run.counters["cycles_per_output"] = static_cast<double>(pass_ticks) / (n * outputs);
    run.counters["outputs"] = outputs;
}

void bench_pass(benchmark::State &run, size_t index, int variant) {
    const FieldPlanes &f = field_planes(1);
    auto scratch = std::make_unique<SynthesisScratch>();
    const Pass p = y_schedule(f.state->layout)[index];
    const std::vector<float> &before = y_before_pass(index);
    std::vector<float> y = before;
    const int32_t stride = f.state->plane_geometry.width;
    uint64_t total = 0;
    for (auto _ : run) {
        for (int32_t r = 0; r < p.rows; ++r)
            std::copy_n(before.begin() + r * stride, p.columns, y.begin() + r * stride);
        const uint64_t t0 = ticks();
        run_pass(*scratch, y.data(), stride, p, variant);
        const uint64_t t = ticks() - t0;
        total += t;
        run.SetIterationTime(static_cast<double>(t) / tick_rate());
        benchmark::DoNotOptimize(y.data());
    }
    count_outputs(run, total, static_cast<double>(p.columns) * p.rows);
}

void bench_inverse_transform(benchmark::State &run, int rate_point, int variant) {
    const FieldPlanes &f = field_planes(rate_point);
    auto scratch = std::make_unique<SynthesisScratch>();
    const SubbandLayout &layout = f.state->layout;
    const int32_t omitted = f.state->geometry.omitted_levels;
    const int32_t n = f.state->plane_geometry.plane_size;
    std::vector<float> buffer = f.buffer;
    const CoefficientPlanes planes = {buffer.data(), buffer.data() + n, buffer.data() + 2 * n};
    const size_t floats = 3 * static_cast<size_t>(n);
    uint64_t total = 0;
    for (auto _ : run) {
        std::copy_n(f.buffer.begin(), floats, buffer.begin());
        const uint64_t t0 = ticks();
        if (variant < 0)
            inverse_transform_ref(layout, omitted, *scratch, planes);
        else
            inverse_transform(synthesis_kernels_for(static_cast<SimdLevel>(variant)), layout, omitted, *scratch, planes);
        const uint64_t t = ticks() - t0;
        total += t;
        run.SetIterationTime(static_cast<double>(t) / tick_rate());
        benchmark::DoNotOptimize(buffer.data());
    }
    // Every pass of the schedule writes its whole region once.
    double outputs = 0;
    const int32_t *W = layout.level_widths;
    const int32_t *H = layout.level_heights;
    for (const int32_t s : {0, 1, 1}) {  // Y, U and V: chroma one entry along the widths
        for (int32_t g = 4; g >= 1; --g) outputs += 2.0 * W[g + s] * H[g - 1];
        outputs += static_cast<double>(W[s]) * H[0];
    }
    count_outputs(run, total, outputs);
}

std::vector<int> variants() {
    std::vector<int> v = {-1};
    for (int k = 0; k < kSimdLevels; ++k)
        if (simd_supported(static_cast<SimdLevel>(k))) v.push_back(k);
    return v;
}

std::string variant_name(int variant) {
    return variant < 0 ? "reference" : simd_name(static_cast<SimdLevel>(variant));
}

bool register_synthesis_benchmarks() {
    // The schedule, without coding the picture yet.
    auto s = std::make_unique<DecoderState>();
    prepare_for_picture(*s, 720, 576);
    const std::vector<Pass> schedule = y_schedule(s->layout);
    for (const int v : variants()) {
        for (size_t k = 0; k < schedule.size(); ++k) {
            const std::string name = std::string("synthesis_pass/") + (schedule[k].along_columns ? "columns" : "rows") +
                                     "/level" + std::to_string(schedule[k].level) + "/" + variant_name(v);
            benchmark::RegisterBenchmark(name.c_str(), [k, v](benchmark::State &run) { bench_pass(run, k, v); })
                ->UseManualTime()
                ->Unit(benchmark::kMicrosecond);
        }
        for (int r = 0; r < 3; ++r) {
            const std::string name =
                std::string("synthesis_pass/inverse_transform/") + kRatePoints[r].name + "/" + variant_name(v);
            benchmark::RegisterBenchmark(name.c_str(),
                                         [r, v](benchmark::State &run) { bench_inverse_transform(run, r, v); })
                ->UseManualTime()
                ->Unit(benchmark::kMicrosecond);
        }
    }
    return true;
}

const bool registered = register_synthesis_benchmarks();

}  // namespace
}  // namespace morvel::bench
