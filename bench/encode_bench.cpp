// Our encoder against libjpeg-turbo's tjCompress2 on the benchmark photograph
// (native builds): whole encodes of a 720 x 576 frame and a 720 x 288
// picture at 0.25 to 4 bits per pixel, JPEG 4:2:2 and 4:2:0 at the quality
// whose size is nearest, one thread; the encoder's two halves (analysis and
// coding); its kernels against their plain references in every instruction
// set.
//   encode/ours/SIZE/RATE      encode_picture from RGB, at the default settings
//   encode/effort2/SIZE/RATE   the same at effort 2
//   encode/jpeg422/SIZE/RATE   tjCompress2 from RGB, 4:2:2, into a buffer of its own
//   encode/jpeg420/SIZE/RATE   the same, 4:2:0
//   encode_stage/analyse, encode_stage/code   the frame at the medium rate
//   encode_kernel/NAME/VARIANT   colour, analysis, statistics, scan, the
//                                rate-distortion decisions (whole, and their
//                                marks of the values of 1), the mode choice's
//                                bits, the compaction of the values kept and
//                                the packing's strings, on one field
#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <cmath>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "bench/pictures.h"
#include "bench/suite.h"
#include "encode/band_coder_kernels.h"
#include "encode/band_statistics.h"
#include "encode/band_statistics_kernels.h"
#include "encode/analysis_kernels.h"
#include "encode/colour.h"
#include "encode/colour_kernels.h"
#include "encode/encoder.h"
#include "encode/field_writer.h"
#include "encode/quantiser.h"
#include "encode/quantiser_kernels.h"
#include "encode/rd_quantiser.h"
#include "encode/rd_quantiser_kernels.h"
#include "platform/cpu_features.h"
#include "tools/photos.h"

namespace morvel::bench {
namespace {

// Times whole encodes of one photograph, the two halves of our encoder and its kernels, keeping
// preparation out of the timings. The whole encodes first ask qualities() for the settings that
// bring the picture to a rate point, so that the codecs are compared at about the same size. The
// coding stage and the kernels after the analysis work on two shared objects built at first use:
// analysed() holds the frame's fields and bin widths, and decided() derives from it the first
// field's values at the steps of quantisation. Both must be fetched before a timing loop, or the
// first run would include building them.
constexpr struct {
    uint32_t width, height;
} kSizes[] = {{720, 576}, {720, 288}};

// The rates of the encoder's goal (issue 22's table): names and bits per
// pixel.
constexpr RatePoint kEncodeRates[] = {{"0.25bpp", 0.25}, {"0.5bpp", 0.5}, {"1bpp", 1.0}, {"2bpp", 2.0}, {"4bpp", 4.0}};
// An index into kEncodeRates, here the 1 bit per pixel entry; reordering that table changes what
// the stages and kernels are measured on.
constexpr int kMediumRate = 2;

// The qualities of both codecs that give the photograph a rate point.
struct Qualities {
    // Found by bisection on a continuous scale, so it approaches the rate from below.
    double ours = 0.0;
    // Whole steps from 1 to 100, whose sizes may fall on either side of the rate.
    int jpeg422 = 0, jpeg420 = 0;
};

// The pixel count is formed in double. For 720 x 576, 51840 bytes give 8 * 51840 / 414720 = 1 bit
// per pixel.
double bits_per_pixel(size_t bytes, const encode::RgbPicture &p) {
    return 8.0 * static_cast<double>(bytes) / (static_cast<double>(p.width) * p.height);
}

int nearest_jpeg_quality(const encode::RgbPicture &p, tools::JpegChroma chroma, double bpp) {
    int best = 1;
    // Infinite, so that quality 1 is accepted whatever its distance.
    double gap = INFINITY;
    for (int q = 1; q <= 100; ++q) {
        const double b = bits_per_pixel(tools::jpeg_compress(p, q, chroma).size(), p);
        // The strict comparison keeps the lower quality on a tie. The comma joins both assignments
        // into the one guarded statement, so gap and best change together.
        if (std::fabs(b - bpp) < gap) gap = std::fabs(b - bpp), best = q;
    }
    return best;
}

// The search costs 16 encodes and 200 JPEG compressions, so its result is kept for each size and
// rate. The returned reference stays valid after the lock is released, because a std::map does not
// move its entries when others are added.
const Qualities &qualities(uint32_t width, uint32_t height, int rate_point) {
    static std::map<std::tuple<uint32_t, uint32_t, int>, Qualities> cache;
    static std::mutex lock;
    // Held through the whole search: a second caller waits for the finished entry and cannot see
    // the zeros that try_emplace puts there first.
    const std::lock_guard<std::mutex> hold(lock);
    // Adds an empty entry for a new key and leaves an existing one alone; added tells the two
    // cases apart.
    auto [it, added] = cache.try_emplace({width, height, rate_point});
    if (added) {
        const encode::RgbPicture &p = fitted_photograph(width, height);
        const double bpp = kEncodeRates[rate_point].bpp;
        // The bisection expects the size to grow with the quality. lo is the highest quality tried
        // that stayed within the rate, or 0 if none did; hi is the lowest one tried that went
        // over, or 100.
        double lo = 0.0, hi = 100.0;
        encode::EncoderSettings s;
        encode::EncoderScratch scratch;
        encode::EncodedPicture out;
        // Sixteen halvings narrow the range of 100 to 100 / 65536, about 0.0015. If quality 50 is
        // too large, hi becomes 50 and 25 is tried next.
        for (int step = 0; step < 16; ++step) {
            s.quality = (lo + hi) / 2.0;
            encode::encode_picture(p.view(), s, scratch, out);
            (out.bits_per_pixel() <= bpp ? lo : hi) = s.quality;
        }
        // Takes lo rather than the last quality tried, since that one may have gone over the rate.
        it->second = {lo, nearest_jpeg_quality(p, tools::JpegChroma::k422, bpp),
                      nearest_jpeg_quality(p, tools::JpegChroma::k420, bpp)};
    }
    return it->second;
}

// Sets the counters shared by the two whole-encode benchmarks. fields is the number of fields in
// one iteration, and bpp the size actually reached, which can differ from the rate in the
// benchmark's name.
void count(benchmark::State &run, const encode::RgbPicture &p, double fields, double bpp) {
    const double n = static_cast<double>(run.iterations());
    // kIsRate makes the library divide the total by the time run, so the totals over the
    // iterations are passed here, not quotients.
    run.counters["fields/s"] = benchmark::Counter(n * fields, benchmark::Counter::kIsRate);
    // One pass over the 720 x 576 frame counts as 0.41472 megapixels.
    run.counters["MP/s"] = benchmark::Counter(n * p.width * p.height / 1e6, benchmark::Counter::kIsRate);
    run.counters["bpp"] = bpp;
}

// Runs our encoder from RGB to coded words. The quality comes from a search made at the default
// effort, so another effort is timed at the same quality and may give a different size, which the
// bpp counter shows.
void encode_ours(benchmark::State &run, uint32_t width, uint32_t height, int rate_point, int effort) {
    const encode::RgbPicture &p = fitted_photograph(width, height);
    encode::EncoderSettings s;
    // Looked up before the loop, so that a first search is not timed.
    s.quality = qualities(width, height, rate_point).ours;
    s.effort = effort;
    // The scratch and the output live across the iterations, so storage they hold on to can be
    // used again.
    encode::EncoderScratch scratch;
    encode::EncodedPicture out;
    for (auto _ : run) {
        if (encode::encode_picture(p.view(), s, scratch, out) != encode::EncodeStatus::kOk)
            run.SkipWithError("the picture did not encode");
        // Makes the coded words count as used, so that the compiler cannot drop the encode.
        benchmark::DoNotOptimize(out.words.data());
    }
    // The field count and the size are those of the last encode.
    count(run, p, static_cast<double>(out.fields.size()), out.bits_per_pixel());
}

// The JPEG counterpart of encode_ours. subsampling is a TJSAMP value and also selects which of the
// two stored qualities applies.
void encode_jpeg(benchmark::State &run, uint32_t width, uint32_t height, int rate_point, int subsampling) {
    const encode::RgbPicture &p = fitted_photograph(width, height);
    const Qualities &q = qualities(width, height, rate_point);
    tjhandle h = tjInitCompress();
    // The worst-case size for 4:4:4, which keeps the most chroma, so it covers 4:2:2 and 4:2:0 as
    // well.
    const unsigned long capacity = tjBufSize(p.width, p.height, TJSAMP_444);
    unsigned char *buffer = tjAlloc(static_cast<int>(capacity));
    unsigned long size = 0;
    for (auto _ : run) {
        // size goes in as the buffer's capacity and comes back as the length of the JPEG, so it
        // has to be set again before each call.
        size = capacity;
        // The pitch of 0 means rows packed without padding. TJFLAG_NOREALLOC makes the library
        // write into the buffer allocated above, so no allocation enters the timing; it requires a
        // buffer of the worst-case size.
        if (tjCompress2(h, p.rgb.data(), p.width, 0, p.height, TJPF_RGB, &buffer, &size, subsampling,
                        subsampling == TJSAMP_422 ? q.jpeg422 : q.jpeg420, TJFLAG_ACCURATEDCT | TJFLAG_NOREALLOC) != 0)
            run.SkipWithError("the JPEG did not compress");
        benchmark::DoNotOptimize(buffer);
    }
    // Memory from tjAlloc has to be released with tjFree.
    tjFree(buffer);
    tjDestroy(h);
    // A JPEG has no fields; the 576-row frame counts as two and the 288-row picture as one, so
    // that fields/s can be set beside our encoder's.
    count(run, p, height == 576 ? 2.0 : 1.0, bits_per_pixel(size, p));
}

// The frame at the medium rate, analysed once for the coding and the kernels.
struct Analysed {
    // Default settings except for the quality; the rounding and lambda used by the kernels are
    // read from here too.
    encode::EncoderSettings settings;
    std::vector<encode::AnalysedField> fields;
    encode::PictureLayout layout;
    // One bin width per band, indexed like the bands of a field.
    encode::BandWidths widths{};
    Analysed() {
        // The quality must be set before the bin widths are computed from it. The analysis itself
        // takes no settings.
        settings.quality = qualities(720, 576, kMediumRate).ours;
        encode::FieldPlanes planes;
        encode::analyse_picture(fitted_photograph(720, 576).view(), planes, fields, layout);
        widths = encode::settings_bin_widths(settings, settings.quality, layout);
    }
};

// Built by the first caller and read-only afterwards; the language guarantees that a local static
// is initialised once even with several threads. The first call may include the quality search.
const Analysed &analysed() {
    static const Analysed a;
    return a;
}

// Times the half of the encoder from RGB to the bands of the fields. It takes no quality, so its
// work does not depend on the rate.
void stage_analyse(benchmark::State &run) {
    const encode::RgbPicture &p = fitted_photograph(720, 576);
    encode::FieldPlanes planes;
    std::vector<encode::AnalysedField> fields;
    encode::PictureLayout layout;
    for (auto _ : run) {
        encode::analyse_picture(p.view(), planes, fields, layout);
        benchmark::DoNotOptimize(fields.data());
    }
}

// Times the other half, from analysed fields to coded words, with the analysis done beforehand.
void stage_code(benchmark::State &run) {
    const Analysed &a = analysed();
    encode::EncoderScratch scratch;
    std::vector<uint32_t> words;
    for (auto _ : run) {
        // Empties the vector but keeps its capacity, so the iterations start alike and later ones
        // need not grow it again.
        words.clear();
        for (const encode::AnalysedField &f : a.fields) encode::write_field(f, a.widths, a.settings, scratch, words);
        benchmark::DoNotOptimize(words.data());
    }
}

// The kernels, on the frame's first field: -1 the plain reference, else a
// vector level.
void kernel_colour(benchmark::State &run, int level) {
    const encode::RgbPicture &p = fitted_photograph(720, 576);
    encode::FieldPlanes planes;
    // Room for one field: 288 of the frame's 576 rows.
    planes.resize(720, 288);
    // The variant is chosen once, outside the loop, so the choice is not part of the timing.
    const encode::ColourKernels kernels =
        variant_kernels(level, encode::colour_kernels_ref, encode::colour_kernels_for);
    for (auto _ : run) {
        encode::rgb_to_field(kernels, p.view(), 1, 2, planes);
        benchmark::DoNotOptimize(planes.y.data());
    }
}

// The transform overwrites its input, so an untouched copy of the converted field is kept in
// source and put back before each run.
void kernel_analysis(benchmark::State &run, int level) {
    const encode::RgbPicture &p = fitted_photograph(720, 576);
    encode::FieldPlanes source, planes;
    source.resize(720, 288);
    encode::rgb_to_field(p.view(), 1, 2, source);
    const encode::FieldGeometry g = encode::make_field_geometry(720, 288, 0);
    const encode::AnalysisKernels kernels =
        variant_kernels(level, encode::analysis_kernels_ref, encode::analysis_kernels_for);
    for (auto _ : run) {
        run.PauseTiming();
        // Copied while the clock is stopped. Without the copy, the second iteration would
        // transform the output of the first.
        planes = source;
        run.ResumeTiming();
        encode::forward_transform(kernels, planes, g);
        benchmark::DoNotOptimize(planes.y.data());
    }
}

void kernel_statistics(benchmark::State &run, int level) {
    const encode::AnalysedField &f = analysed().fields[0];
    const encode::BandStatisticsKernels kernels =
        variant_kernels(level, encode::band_statistics_kernels_ref, encode::band_statistics_kernels_for);
    for (auto _ : run) {
        // The sum runs over all bands and is handed to DoNotOptimize, which keeps the calls from
        // being removed as unused.
        double sum = 0.0;
        for (const std::vector<float> &band : f.bands) sum += kernels.sum_of_squares(band.data(), band.size());
        benchmark::DoNotOptimize(sum);
    }
}

// Scans the bands of the first field with the bin widths and rounding of the medium rate. One
// BandScan serves all of them, so a band's result is replaced by the next one's.
void kernel_scan(benchmark::State &run, int level) {
    const Analysed &a = analysed();
    const encode::AnalysedField &f = a.fields[0];
    encode::BandScan scan;
    const float rounding = static_cast<float>(a.settings.rounding);
    const encode::QuantiserKernels kernels =
        variant_kernels(level, encode::quantiser_kernels_ref, encode::quantiser_kernels_for);
    for (auto _ : run) {
        for (int band = 0; band < encode::kBands; ++band) {
            const std::vector<float> &c = f.bands[band];
            encode::scan_band(kernels, c.data(), static_cast<int32_t>(c.size()), a.widths[band], rounding, scan);
            benchmark::DoNotOptimize(scan.position.data());
        }
    }
}

// The first field's bands at each step of the decisions, in mode 1: the
// scans, their values stepped, the values decided (zeros where dropped) and
// those kept.
struct Decided {
    std::vector<encode::BandScan> scans;
    std::vector<std::vector<int16_t>> stepped, decided;
    std::vector<encode::KeptValues> kept;
    // Runs the steps in their order for each band: the scan comes first, because the stepping and
    // both decisions read it. Doing this once gives the variants of a kernel the same input.
    Decided() : scans(encode::kBands), stepped(encode::kBands), decided(encode::kBands), kept(encode::kBands) {
        const Analysed &a = analysed();
        const encode::AnalysedField &f = a.fields[0];
        encode::RdScratch scratch;
        for (int band = 0; band < encode::kBands; ++band) {
            encode::scan_band(f.bands[band].data(), static_cast<int32_t>(f.bands[band].size()), a.widths[band],
                              static_cast<float>(a.settings.rounding), scans[band]);
            const int table = table_of(band);
            // step_values writes through a bare pointer, so the room for one value per nonzero
            // entry must exist before the call.
            stepped[band].resize(scans[band].nonzero());
            // The reference kernel is named here, so the stored values do not depend on the
            // processor's instruction sets.
            encode::rd_quantiser_kernels_ref().step_values(scans[band], table, static_cast<float>(a.settings.lambda),
                                                           stepped[band].data());
            // The same decisions in two forms: with zeros left in place, as the compaction needs
            // them, and with the dropped values removed, as the code kernel needs them.
            encode::rd_quantise_band(scans[band], a.settings.lambda, table, true, scratch, decided[band]);
            encode::rd_quantise_values(scans[band], a.settings.lambda, table, true, scratch, kept[band]);
        }
    }
    // The second argument repeats every three bands: bands 0, 1 and 2 pass 0, 1 and 2, and band 3
    // passes 0 again.
    static int table_of(int band) { return huffman_table_for(1, band % 3); }
};

// Built once, by the first caller; that call also builds analysed() if nothing has yet.
const Decided &decided() {
    static const Decided d;
    return d;
}

// Times the decisions as a whole, from the scan of a band to its values. The scans are made
// beforehand and only read here.
void kernel_decisions(benchmark::State &run, int level) {
    const Analysed &a = analysed();
    const std::vector<encode::BandScan> &scans = decided().scans;
    encode::RdScratch scratch;
    std::vector<int16_t> values;
    const encode::RdQuantiserKernels kernels =
        variant_kernels(level, encode::rd_quantiser_kernels_ref, encode::rd_quantiser_kernels_for);
    for (auto _ : run) {
        for (int band = 0; band < encode::kBands; ++band) {
            // Must stay the same choice as Decided::table_of, so that this and the partial kernels
            // measure the same table.
            const int table = huffman_table_for(1, band % 3);
            const encode::RdBand rd = encode::rd_quantise_band(kernels, scans[band], a.settings.lambda, table, true,
                                                               scratch, values);
            benchmark::DoNotOptimize(rd.bits);
        }
    }
}

// Times one part of the decisions alone. It starts from the stepped values, so that the stepping
// is not counted again.
void kernel_marks(benchmark::State &run, int level) {
    const Analysed &a = analysed();
    const Decided &d = decided();
    std::vector<uint64_t> marks;
    const encode::RdQuantiserKernels kernels =
        variant_kernels(level, encode::rd_quantiser_kernels_ref, encode::rd_quantiser_kernels_for);
    for (auto _ : run) {
        for (int band = 0; band < encode::kBands; ++band) {
            // Room for one bit per nonzero value, rounded up to whole words: 64 values take 1
            // word, 65 take 2, and an empty band takes none. After the first pass the vector has
            // reached its largest size and allocates no more.
            marks.resize((d.scans[band].nonzero() + 63) / 64);
            kernels.mark_drops(d.scans[band], d.stepped[band].data(), Decided::table_of(band),
                               static_cast<float>(a.settings.lambda), true, marks.data());
            benchmark::DoNotOptimize(marks.data());
        }
    }
}

void kernel_mode_bits(benchmark::State &run, int level) {
    const Decided &d = decided();
    const encode::BandCoderKernels kernels =
        variant_kernels(level, encode::band_coder_kernels_ref, encode::band_coder_kernels_for);
    for (auto _ : run) {
        for (int band = 0; band < encode::kBands; ++band) {
            const encode::BandScan &s = d.scans[band];
            // Both candidate tables are counted in one call: table 0 and the one that mode 1 uses
            // for this band.
            const int tables[2] = {0, Decided::table_of(band)};
            // Set to zero for every band, so no band starts from another's total.
            int64_t bits[2] = {0, 0};
            kernels.entry_bits(s.position.data(), s.value.data(), s.nonzero(), tables, bits);
            benchmark::DoNotOptimize(bits);
        }
    }
}

// Times the removal of the zeros that the decisions left, which packs the remaining positions and
// values together.
void kernel_compaction(benchmark::State &run, int level) {
    const Decided &d = decided();
    std::vector<int32_t> position;
    std::vector<int16_t> value;
    const encode::BandCoderKernels kernels =
        variant_kernels(level, encode::band_coder_kernels_ref, encode::band_coder_kernels_for);
    for (auto _ : run) {
        for (int band = 0; band < encode::kBands; ++band) {
            const encode::BandScan &s = d.scans[band];
            // The most that can be kept is every entry; the slack is the further room given to the
            // kernel beyond that.
            position.resize(s.nonzero() + encode::kCompactionSlack);
            value.resize(s.nonzero() + encode::kCompactionSlack);
            // The positions come from the scan and the values from the decisions; the two run in
            // parallel, entry by entry.
            benchmark::DoNotOptimize(kernels.keep_nonzero(s.position.data(), d.decided[band].data(), s.nonzero(),
                                                          position.data(), value.data()));
        }
    }
}

// Times turning the kept entries into a code and a length each, without writing them to a stream.
void kernel_codes(benchmark::State &run, int level) {
    const Decided &d = decided();
    std::vector<uint32_t> code, length;
    const encode::BandCoderKernels kernels =
        variant_kernels(level, encode::band_coder_kernels_ref, encode::band_coder_kernels_for);
    for (auto _ : run) {
        for (int band = 0; band < encode::kBands; ++band) {
            const encode::KeptValues &k = d.kept[band];
            // Sized by count, the number of entries passed to the kernel, and not by the length of
            // the arrays in k.
            code.resize(k.count);
            length.resize(k.count);
            kernels.entry_codes(k.position.data(), k.value.data(), k.count, Decided::table_of(band), code.data(),
                                length.data());
            benchmark::DoNotOptimize(code.data());
        }
    }
}

// Registers one kernel as its reference and once for each instruction set the processor has, under
// names such as encode_kernel/scan/reference.
void register_kernel(const std::string &name, void (*kernel)(benchmark::State &, int)) {
    benchmark::RegisterBenchmark(("encode_kernel/" + name + "/reference").c_str(), kernel, -1)
        ->Unit(benchmark::kMicrosecond);
    for (int v = 0; v < kSimdLevels; ++v) {
        const auto level = static_cast<SimdLevel>(v);
        // Left out at registration, since running such a variant would execute instructions the
        // processor lacks.
        if (!simd_supported(level)) continue;
        benchmark::RegisterBenchmark(("encode_kernel/" + name + "/" + simd_name(level)).c_str(), kernel, v)
            ->Unit(benchmark::kMicrosecond);
    }
}

}  // namespace

// Only registers: the searches and preparation wait until a benchmark runs, so a filtered run pays
// just for what it selects. The two sizes, five rates and four encoders make 40 whole-encode
// benchmarks.
void register_encode_benchmarks() {
    for (const auto &size : kSizes) {
        for (int rate = 0; rate < static_cast<int>(std::size(kEncodeRates)); ++rate) {
            // The common end of the four names, for example 720x576/0.25bpp.
            const std::string tail =
                std::to_string(size.width) + "x" + std::to_string(size.height) + "/" + kEncodeRates[rate].name;
            // The library keeps copies of the arguments, so they outlive this loop. rate is passed
            // as an index into kEncodeRates; the last argument is the effort.
            benchmark::RegisterBenchmark(("encode/ours/" + tail).c_str(), encode_ours, size.width, size.height, rate, 1)
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(("encode/effort2/" + tail).c_str(), encode_ours, size.width, size.height,
                                         rate, 2)
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(("encode/jpeg422/" + tail).c_str(), encode_jpeg, size.width, size.height,
                                         rate, static_cast<int>(TJSAMP_422))
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(("encode/jpeg420/" + tail).c_str(), encode_jpeg, size.width, size.height,
                                         rate, static_cast<int>(TJSAMP_420))
                ->Unit(benchmark::kMillisecond);
        }
    }
    // The word medium in this name and the next is plain text; the rate itself comes from
    // kMediumRate through analysed().
    benchmark::RegisterBenchmark("encode_stage/analyse/720x576/medium", stage_analyse)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("encode_stage/code/720x576/medium", stage_code)->Unit(benchmark::kMillisecond);
    register_kernel("colour", kernel_colour);
    register_kernel("analysis", kernel_analysis);
    register_kernel("statistics", kernel_statistics);
    register_kernel("scan", kernel_scan);
    register_kernel("decisions", kernel_decisions);
    register_kernel("marks", kernel_marks);
    register_kernel("mode_bits", kernel_mode_bits);
    register_kernel("compaction", kernel_compaction);
    register_kernel("codes", kernel_codes);
}

}  // namespace morvel::bench
