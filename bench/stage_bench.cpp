// Where a whole decode's time goes: each stage of the decode of a full
// frame (both fields) timed alone, on the state and planes the decode itself
// uses, so that the stages add up to about the whole call.
//   stage/request       the call with the prepare-only flag: buffers, checks, geometry, layout, tables
//   stage/coefficients  field and band headers and the coefficient decoding of every band
//   stage/place         scaling the decoded coefficients into the planes (absent bands: zeros)
//   stage/synthesis     the inverse transform of the three planes
//   stage/colour        the conversion of the planes into the 24-bit bitmap
//   stage/whole         the whole call, as decode/ours
// The coefficient decoding is also timed at every rate, with the frame's
// compressed bits as a counter, for its cost per bit.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "bench/pictures.h"
#include "bench/suite.h"
#include "decode/convert.h"
#include "decode/decoder_state.h"
#include "fielddecode/bit_reader.h"
#include "fielddecode/coefficients.h"
#include "fielddecode/field.h"
#include "fielddecode/field_loop.h"
#include "fielddecode/headers.h"
#include "fielddecode/huffman.h"
#include "format/layout.h"
#include "reconstruct/bitmap.h"
#include "reconstruct/synthesis.h"

namespace morvel::bench {
namespace {

// One band as the field loop meets it.
struct BandRecord {
    int32_t band;  // index into the layout
    BandHeader header;
    std::vector<int16_t> coefficients;  // empty for a band not decoded
};

// A frame decoded once, field by field, with what each stage needs kept: the
// reader where each field starts, every band's header and coefficients, the
// planes before synthesis and after.
struct Frame {
    DecoderStateHandle state = make_decoder_state();
    const CodedPicture *picture;
    BitReader reader{};
    BitReader field_start[2]{};
    std::vector<BandRecord> bands[2];
    std::vector<float> placed[2];       // the planes before the synthesis
    std::vector<float> synthesised[2];  // and after
    std::vector<uint8_t> bits;

    explicit Frame(const CodedPicture &c) : picture(&c) {
        DecoderState &s = *state;
        set_output_depth(s, 24);
        alloc_decoder_buffers(s);
        prepare_for_picture(s, c.width, c.height);
        s.reader = &reader;
        s.planes = planes_in_buffer(s.plane_buffer, s.plane_geometry);
        reader_reset(reader, c.words.data(), static_cast<uint32_t>(c.words.size()));
        bits.resize(bitmap_row_size(c.width, 24) * c.height);
        for (uint32_t f = 0; f < c.fields; ++f) record_field(f);
    }
    ~Frame() { state->reader = nullptr; }

    void record_field(uint32_t f) {
        DecoderState &s = *state;
        field_start[f] = reader;
        read_field_header(reader, s.field_header);
        for (int32_t p = 0; p < kBandCount; ++p) {
            BandRecord r{DECODE_ORDER[p], {}, {}};
            const SubbandDescriptor &band = s.layout.bands[r.band];
            if (read_band_header(reader, r.header) != BAND_HEADER_OK) break;
            const bool skipped = band.level < s.geometry.omitted_levels || r.header.absent;
            if (skipped) {
                if (p + 1 < kBandCount) skip_to_delimiter(reader);
            } else {
                r.coefficients.resize(static_cast<size_t>(band.width) * band.height);
                select_huffman_table(s.huffman, r.header.coding_mode, band.component);
                decode_band_coefficients(reader, *s.huffman.current, r.header.coding_mode, r.coefficients.data(),
                                         band.width * band.height);
            }
            bands[f].push_back(std::move(r));
        }
        place(f);
        placed[f] = planes_copy();
        synthesise();
        synthesised[f] = planes_copy();
    }

    std::vector<float> planes_copy() const {
        const float *y = state->planes.y;
        return std::vector<float>(y, y + 3 * state->plane_geometry.plane_size);
    }
    void restore(const std::vector<float> &planes) { std::copy(planes.begin(), planes.end(), state->planes.y); }

    void coefficients(uint32_t f) {
        DecoderState &s = *state;
        reader = field_start[f];
        read_field_header(reader, s.field_header);
        for (int32_t p = 0; p < kBandCount; ++p) {
            const SubbandDescriptor &band = s.layout.bands[DECODE_ORDER[p]];
            BandHeader header;
            if (read_band_header(reader, header) != BAND_HEADER_OK) return;
            if (band.level < s.geometry.omitted_levels || header.absent) {
                if (p + 1 < kBandCount) skip_to_delimiter(reader);
                continue;
            }
            select_huffman_table(s.huffman, header.coding_mode, band.component);
            decode_band_coefficients(reader, *s.huffman.current, header.coding_mode, s.coefficients,
                                     band.width * band.height);
        }
    }
    void place(uint32_t f) {
        for (const BandRecord &r : bands[f]) {
            const SubbandDescriptor &band = state->layout.bands[r.band];
            if (band.level < state->geometry.omitted_levels) continue;
            if (r.coefficients.empty())
                zero_band(band, state->planes);
            else
                scale_and_place_band(band, r.header.bin_width, r.coefficients.data(), state->planes);
        }
    }
    void synthesise() {
        inverse_transform(state->layout, state->geometry.omitted_levels, state->synthesis, state->planes);
    }
    void colour(uint32_t f) {
        BITMAPINFOHEADER header{};
        header.biWidth = static_cast<int32_t>(picture->width);
        header.biHeight = static_cast<int32_t>(picture->height);
        const FieldRows rows = picture->fields == 1 ? FieldRows{0, 1} : f == 0 ? FieldRows{1, 2} : FieldRows{0, 2};
        write_bitmap(state->planes, state->plane_geometry.plane_rows, 24, header, bits.data(), rows);
    }
};

void count_frame(benchmark::State &run, const CodedPicture &c) {
    run.counters["bits"] = 32.0 * static_cast<double>(c.words.size());
    run.counters["bpp"] = c.bpp;
}

// The whole call on a state of its own, with the request's flags (the
// prepare-only flag: the request alone).
void bench_call(benchmark::State &run, const CodedPicture &c, uint32_t flags) {
    DecoderStateHandle state = make_decoder_state();
    set_output_depth(*state, 24);
    std::vector<uint8_t> bits(bitmap_row_size(c.width, 24) * c.height);
    for (auto _ : run) {
        decode_with_outcome(*state, c.words.data(), bits.data(), static_cast<uint32_t>(4 * c.words.size()),
                            {c.width, c.height}, flags);
        benchmark::DoNotOptimize(bits.data());
        benchmark::ClobberMemory();
    }
    count_frame(run, c);
}

// A stage on every field of the frame; `before` brings the planes to what the
// stage starts from, outside the timing. Only the stage is timed (manual
// time, by the steady clock): pausing Google Benchmark's timers reads the
// process's CPU time, which under Wine is a round trip to its server.
template <typename Stage, typename Before>
void bench_stage(benchmark::State &run, const CodedPicture &c, Stage stage, Before before) {
    Frame frame(c);
    for (auto _ : run) {
        std::chrono::steady_clock::duration spent{};
        for (uint32_t f = 0; f < c.fields; ++f) {
            before(frame, f);
            const auto start = std::chrono::steady_clock::now();
            stage(frame, f);
            benchmark::ClobberMemory();
            spent += std::chrono::steady_clock::now() - start;
        }
        run.SetIterationTime(std::chrono::duration<double>(spent).count());
    }
    count_frame(run, c);
}

void add(const std::string &name, std::function<void(benchmark::State &)> fn, bool manual = true) {
    auto *b = benchmark::RegisterBenchmark(name.c_str(), std::move(fn))->Unit(benchmark::kMicrosecond);
    if (manual) b->UseManualTime();
}

}  // namespace

void register_stage_benchmarks() {
    const auto nothing = [](Frame &, uint32_t) {};
    for (int r = 0; r < 3; ++r) {
        const CodedPicture &c = photo_picture(720, 576, r);
        const std::string tail = std::string("/720x576/") + kRatePoints[r].name;
        add("stage/coefficients" + tail, [&c, nothing](benchmark::State &run) {
            bench_stage(run, c, [](Frame &f, uint32_t k) { f.coefficients(k); }, nothing);
        });
        if (r != 1) continue;
        add("stage/request" + tail, [&c](benchmark::State &run) { bench_call(run, c, PREPARE_ONLY_FLAG); }, false);
        add("stage/place" + tail, [&c, nothing](benchmark::State &run) {
            bench_stage(run, c, [](Frame &f, uint32_t k) { f.place(k); }, nothing);
        });
        add("stage/synthesis" + tail, [&c](benchmark::State &run) {
            bench_stage(
                run, c, [](Frame &f, uint32_t) { f.synthesise(); },
                [](Frame &f, uint32_t k) { f.restore(f.placed[k]); });
        });
        add("stage/colour" + tail, [&c](benchmark::State &run) {
            bench_stage(
                run, c, [](Frame &f, uint32_t k) { f.colour(k); },
                [](Frame &f, uint32_t k) { f.restore(f.synthesised[k]); });
        });
        add("stage/whole" + tail, [&c](benchmark::State &run) { bench_call(run, c, 0); }, false);
    }
}

}  // namespace morvel::bench
