// The fast kernels beside their plain references, on the planes and bands of
// the medium-rate 720 x 288 field: the entropy decoding of its 42 bands, the
// synthesis of its planes and their colour conversion, each fast kernel in
// every instruction set this processor runs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "bench/pictures.h"
#include "bench/suite.h"
#include "decode/convert.h"
#include "fielddecode/bit_reader.h"
#include "fielddecode/coefficients.h"
#include "fielddecode/field_kernels.h"
#include "fielddecode/headers.h"
#include "fielddecode/huffman.h"
#include "format/geometry.h"
#include "format/layout.h"
#include "platform/cpu_features.h"
#include "reconstruct/bitmap.h"
#include "reconstruct/bitmap_kernels.h"
#include "reconstruct/synthesis.h"
#include "reconstruct/synthesis_kernels.h"

namespace morvel::bench {
namespace {

// A decoder state prepared for the field, with the field decoded into its
// planes (before the synthesis) kept aside.
struct Prepared {
    std::unique_ptr<DecoderState> state = std::make_unique<DecoderState>();
    // One block for the three planes, which starts as zeros.
    std::vector<float> planes_buffer = std::vector<float>(kPlaneBufferFloats);
    // The decoder state keeps a pointer to this member, so a Prepared has to stay where it was
    // built; the benchmarks pass it by reference.
    BitReader reader{};
    CoefficientPlanes planes{};
    explicit Prepared(const CodedPicture &c) {
        DecoderState &s = *state;
        // Must come first: the plane size read below is set for this picture's width and height.
        prepare_for_picture(s, c.width, c.height);
        s.reader = &reader;
        s.output_depth = 24;
        float *y = planes_buffer.data();
        const int32_t n = s.plane_geometry.plane_size;
        // The planes lie one after another, at offsets 0, n and 2n floats.
        planes = {y, y + n, y + 2 * n};
        // The reader works on the picture's own words, and later passes start again from its first
        // word, so the coded picture must outlive this object.
        reader_reset(reader, c.words.data(), static_cast<uint32_t>(c.words.size()));
    }
};

// The entropy decoding of every band of the field, nothing else.
template <bool reference>
void entropy_field(DecoderState &s) {
    BitReader &reader = *s.reader;
    // The previous pass left the reader at the end of the field; this returns it to the first word
    // with the same word count.
    reader_reset(reader, reader.first, reader_word_count(reader));
    read_field_header(reader, s.field_header);
    for (int32_t p = 0; p < kBandCount; ++p) {
        // Bands are coded in an order of their own: p is the place in the stream, and DECODE_ORDER
        // gives the band's index in the layout.
        const SubbandDescriptor &band = s.layout.bands[DECODE_ORDER[p]];
        BandHeader header;
        if (read_band_header(reader, header) != BAND_HEADER_OK) return;
        // An absent band has no coefficients to decode. The reader moves on to the delimiter
        // before the next band, except after the last band, where nothing follows.
        if (header.absent) {
            if (p + 1 < kBandCount) skip_to_delimiter(reader);
            continue;
        }
        // Sets huffman.current, which the decoding below uses, so it must come after the band
        // header and before the coefficients.
        select_huffman_table(s.huffman, header.coding_mode, band.component);
        // A template parameter, so the choice is settled at compile time and adds no test to the
        // timed loop. The bands share one coefficient buffer, which each decoded band overwrites.
        if (reference)
            decode_band_coefficients_ref(reader, *s.huffman.current, header.coding_mode, s.coefficients,
                                         band.width * band.height);
        else
            decode_band_coefficients(reader, *s.huffman.current, header.coding_mode, s.coefficients,
                                     band.width * band.height);
    }
}

// Reports throughput in picture pixels: a 720 x 288 field is 0.20736 megapixels, so 1000 passes a
// second show as about 207 MP/s.
void per_pixel(benchmark::State &run, const CodedPicture &c) {
    run.counters["MP/s"] = benchmark::Counter(static_cast<double>(run.iterations()) * c.width * c.height / 1e6,
                                              benchmark::Counter::kIsRate);
}

void bench_entropy(benchmark::State &run, const CodedPicture &c, bool reference) {
    Prepared p(c);
    for (auto _ : run) {
        if (reference)
            entropy_field<true>(*p.state);
        else
            entropy_field<false>(*p.state);
        benchmark::DoNotOptimize(p.state->coefficients);
    }
    per_pixel(run, c);
}

// Planes of realistic coefficients: the field decoded, not synthesised.
std::vector<float> decoded_coefficients(Prepared &p) {
    reader_reset(p.reader, p.reader.first, reader_word_count(p.reader));
    DecoderState &s = *p.state;
    // Absent bands are not placed, so their area must already be zero.
    std::fill(p.planes_buffer.begin(), p.planes_buffer.end(), 0.0f);
    read_field_header(p.reader, s.field_header);
    for (int32_t k = 0; k < kBandCount; ++k) {
        const SubbandDescriptor &band = s.layout.bands[DECODE_ORDER[k]];
        BandHeader header;
        if (read_band_header(p.reader, header) != BAND_HEADER_OK) break;
        if (header.absent) {
            if (k + 1 < kBandCount) skip_to_delimiter(p.reader);
            continue;
        }
        select_huffman_table(s.huffman, header.coding_mode, band.component);
        decode_band_coefficients(p.reader, *s.huffman.current, header.coding_mode, s.coefficients,
                                 band.width * band.height);
        // The decoded integers become values in units of the band's bin width before they are put
        // at the band's place in its plane.
        scale_band(band, header.bin_width, s.coefficients, s.band_values);
        place_band(band, p.planes, s.band_values);
    }
    return p.planes_buffer;
}

// A negative variant runs the plain reference; otherwise the number is a vector level.
void bench_synthesis(benchmark::State &run, const CodedPicture &c, int variant) {
    Prepared p(c);
    const std::vector<float> coefficients = decoded_coefficients(p);
    for (auto _ : run) {
        run.PauseTiming();
        // The synthesis works in place, so its input is restored before each run, with the clock
        // stopped. Just the three planes in use are copied, not the whole buffer.
        std::copy_n(coefficients.begin(), 3 * p.state->plane_geometry.plane_size, p.planes_buffer.begin());
        run.ResumeTiming();
        if (variant < 0)
            inverse_transform_ref(p.state->layout, p.state->geometry.omitted_levels, p.state->synthesis, p.planes);
        else
            inverse_transform(synthesis_kernels_for(static_cast<SimdLevel>(variant)), p.state->layout,
                              p.state->geometry.omitted_levels, p.state->synthesis, p.planes);
        benchmark::DoNotOptimize(p.planes_buffer.data());
    }
    per_pixel(run, c);
}

void bench_colour(benchmark::State &run, const CodedPicture &c, int variant) {
    Prepared p(c);
    // Called for what it leaves in the planes; the returned copy is not needed here.
    decoded_coefficients(p);
    // Done once, before the timing, so that the conversion works on real picture values.
    // write_bitmap is run on these planes again and again.
    inverse_transform(p.state->layout, p.state->geometry.omitted_levels, p.state->synthesis, p.planes);
    BITMAPINFOHEADER header{};
    header.biWidth = static_cast<int32_t>(c.width);
    // A positive height means rows stored from the bottom up, by the Windows bitmap convention.
    header.biHeight = static_cast<int32_t>(c.height);
    // At 24 bits, 720 pixels take 2160 bytes, already a multiple of 4, so a row needs no padding.
    std::vector<uint8_t> bits(bitmap_row_size(c.width, 24) * c.height);
    const BitmapKernels kernels = variant_kernels(variant, bitmap_kernels_ref, bitmap_kernels_for);
    for (auto _ : run) {
        write_bitmap(kernels, p.planes, p.state->plane_geometry.plane_rows, 24, header, bits.data());
        benchmark::DoNotOptimize(bits.data());
    }
    per_pixel(run, c);
}

}  // namespace

// Obtains the coded picture while registering. The lambdas refer to it rather than copy it, and
// they run after this function has returned, so the picture must still exist then.
void register_kernel_benchmarks() {
    const CodedPicture &field = photo_picture(720, 288, 1);
    benchmark::RegisterBenchmark("kernel/huffman/reference", [&](benchmark::State &r) { bench_entropy(r, field, true); })
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("kernel/huffman/fast", [&](benchmark::State &r) { bench_entropy(r, field, false); })
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("kernel/synthesis/reference",
                                 [&](benchmark::State &r) { bench_synthesis(r, field, -1); })
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("kernel/colour/reference", [&](benchmark::State &r) { bench_colour(r, field, -1); })
        ->Unit(benchmark::kMicrosecond);
    for (int v = 0; v < kSimdLevels; ++v) {
        const SimdLevel level = static_cast<SimdLevel>(v);
        // Variants this processor cannot run are not registered.
        if (!simd_supported(level)) continue;
        // v is captured by value because the loop variable is gone by the time the benchmark runs.
        benchmark::RegisterBenchmark((std::string("kernel/synthesis/") + simd_name(level)).c_str(),
                                     [&, v](benchmark::State &r) { bench_synthesis(r, field, v); })
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark((std::string("kernel/colour/") + simd_name(level)).c_str(),
                                     [&, v](benchmark::State &r) { bench_colour(r, field, v); })
            ->Unit(benchmark::kMicrosecond);
    }
}

}  // namespace morvel::bench
