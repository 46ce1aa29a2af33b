// Rate-distortion-optimised quantisation: the values' steps and the marks of
// the values of 1 that drop through the processor's kernels
// (rd_quantiser_kernels.inc, built here for SSE2 and AVX2), then the chain of
// the values of 1 that follow a drop.
#include "encode/rd_quantiser.h"

#include <algorithm>
#include <cstdlib>

#include "encode/band_coder.h"
#include "encode/band_coder_kernels.h"
#include "encode/code_lengths.h"
#include "encode/field_writer.h"
#include "encode/rd_quantiser_kernels.h"
#include "platform/vector_ops.h"

namespace morvel::encode {

RdBand rd_step_values(const BandScan &scan, double lambda, int table, bool end_of_band, std::vector<int16_t> &v) {
    RdBand out;
    out.energy = scan.energy;
    const size_t n = scan.nonzero();
    v.resize(n);
    end_of_band = end_of_band && table_mode(table) == 1;
    const int32_t *looked_up = value_bits_table(table) + kTabulatedValues;
    const auto bits_of = [&](int32_t value) {
        return value >= -kTabulatedValues && value <= kTabulatedValues ? looked_up[value]
                                                                       : escape_value_bits(table, std::abs(value));
    };
    const RunCoster &runs = run_coster(table);
    const float weight = static_cast<float>(lambda);
    double distortion = out.energy;
    int64_t bits = 0;
    int32_t next = 0;  // the first coefficient after the last value
    // The decisions are as likely one way as the other: they select rather
    // than branch.
    for (size_t i = 0; i < n; ++i) {
        const int32_t q = scan.value[i];
        const int32_t m = std::abs(q);
        const int32_t toward_zero = q < 0 ? q + 1 : q - 1;
        const int32_t b0 = bits_of(q), b1 = m >= 2 ? bits_of(toward_zero) : kNoCoding;
        // Error e with q, e + 1 one step down: the step adds 2 e + 1.
        const float u = scan.magnitude[i];
        const float e = u - static_cast<float>(m);
        const bool step = m >= 2 && 2.0f * e + 1.0f < weight * static_cast<float>(b0 - b1);
        v[i] = static_cast<int16_t>(step ? toward_zero : q);
        const int32_t value_cost = step ? b1 : b0;
        if (value_cost == kNoCoding) return out;
        // (In double: the two squares of a large magnitude nearly cancel.)
        const double kept = static_cast<double>(u) - std::abs(static_cast<int32_t>(v[i]));
        distortion += kept * kept - static_cast<double>(u) * u;
        bits += runs.cost(scan.position[i] - next) + value_cost;
        next = scan.position[i] + 1;
    }
    out.codable = true;
    out.distortion = distortion;
    out.bits = bits + run_bits(runs, scan.count - next, true, end_of_band);
    return out;
}

namespace {

#define MORVEL_KERNELS_FILE "encode/rd_quantiser_kernels.inc"
#include "platform/kernels_per_set.inc"

// The first value the table cannot carry, or scan.nonzero(); `beyond`: some
// value lies beyond the value tables (within them every value is carried).
size_t codable_values(const BandScan &scan, const int16_t *v, int table, bool beyond) {
    if (!beyond) return scan.nonzero();
    const int32_t *looked_up = value_bits_table(table) + kTabulatedValues;
    for (size_t i = 0; i < scan.nonzero(); ++i)
        if (bits_in(table, looked_up, v[i]) == kNoCoding) return i;
    return scan.nonzero();
}

// The first mark at or after `from`, or `end` when none comes before it.
size_t next_mark(const uint64_t *marks, size_t from, size_t end) {
    if (from >= end) return end;
    size_t word = from / 64;
    uint64_t bits = marks[word] & (~uint64_t{0} << (from % 64));
    const size_t words = (end + 63) / 64;
    while (bits == 0) {
        if (++word == words) return end;
        bits = marks[word];
    }
    const size_t i = word * 64 + static_cast<size_t>(__builtin_ctzll(bits));
    return i < end ? i : end;
}

// The decisions on the values of 1 among v[0 .. end), from their marks, as
// the plain chain from the band's start makes them: a marked value whose value
// before is kept becomes 0; after it, each value of 1 that follows is weighed
// against the run the drops have merged, until one is kept, after which the
// marks hold again.
void resolve_drops(const BandScan &scan, int16_t *v, const uint64_t *marks, size_t end, int table, float weight,
                   bool end_of_band) {
    const RunCoster &runs = run_coster(table);
    const int32_t *looked_up = value_bits_table(table) + kTabulatedValues;
    const size_t n = scan.nonzero();
    const int32_t *p = scan.position.data();
    const auto next_start = [&](size_t i) { return i + 1 == n ? scan.count : p[i + 1]; };
    for (size_t c = next_mark(marks, 0, end); c < end;) {
        v[c] = 0;
        // Zeros since the value kept before c, up to the value after it.
        int32_t left = next_start(c) - (c == 0 ? 0 : p[c - 1] + 1);
        size_t j = c + 1;
        for (; j < end && (v[j] == 1 || v[j] == -1); ++j) {
            const bool last = j + 1 == n;
            const int32_t right = next_start(j) - p[j] - 1;
            if (!drops_one(runs, looked_up[v[j]], left, right, last, end_of_band, scan.magnitude[j], weight)) break;
            v[j] = 0;
            left += 1 + right;
        }
        c = next_mark(marks, j + 1, end);
    }
}

// The bits and error of the values kept (v[i] nonzero, all codable).
RdBand kept_totals(const BandScan &scan, const int16_t *v, int table, bool end_of_band) {
    RdBand out;
    out.energy = scan.energy;
    const RunCoster &runs = run_coster(table);
    const int32_t *looked_up = value_bits_table(table) + kTabulatedValues;
    double distortion = out.energy;
    int64_t bits = 0;
    int32_t next = 0;  // the first coefficient after the last value kept
    for (size_t i = 0; i < scan.nonzero(); ++i) {
        if (v[i] == 0) continue;
        // (In double: the two squares of a large magnitude nearly cancel.)
        const float u = scan.magnitude[i];
        const double e = static_cast<double>(u) - std::abs(v[i]);
        distortion += e * e - static_cast<double>(u) * u;
        bits += runs.cost(scan.position[i] - next) + bits_in(table, looked_up, v[i]);
        next = scan.position[i] + 1;
    }
    out.codable = true;
    out.distortion = distortion;
    out.bits = bits + run_bits(runs, scan.count - next, true, end_of_band);
    return out;
}

[[gnu::noinline]] void grow(std::vector<uint64_t> &marks, size_t words) {
    marks.resize(words);
}

// Room for the marks of the scan's values (kept from one band to the next;
// it rarely grows, and the decisions' loops keep their registers where the
// growing stays out of line).
uint64_t *marks_for(const BandScan &scan, std::vector<uint64_t> &marks) {
    const size_t words = (scan.nonzero() + 63) / 64;
    if (marks.size() < words) [[unlikely]]
        grow(marks, words);
    return marks.data();
}

// The decisions on the values of 1 among v (stepped) up to the first value
// the table cannot carry (`codable`).
void decide_ones(const RdQuantiserKernels &kernels, const BandScan &scan, float weight, int table, bool end_of_band,
                 std::vector<uint64_t> &room, int16_t *v, size_t codable) {
    uint64_t *marks = marks_for(scan, room);
    kernels.mark_drops(scan, v, table, weight, end_of_band, marks);
    resolve_drops(scan, v, marks, codable, table, weight, end_of_band);
}

}  // namespace

RdQuantiserKernels rd_quantiser_kernels_for(SimdLevel level) {
    return level == SimdLevel::kAvx2 ? avx2::kKernels : sse2::kKernels;
}

RdBand rd_quantise_band(const RdQuantiserKernels &kernels, const BandScan &scan, double lambda, int table,
                        bool end_of_band, RdScratch &scratch, std::vector<int16_t> &v) {
    v.resize(scan.nonzero());
    const float weight = static_cast<float>(lambda);
    end_of_band = end_of_band && table_mode(table) == 1;
    const bool beyond = kernels.step_values(scan, table, weight, v.data());
    const size_t codable = codable_values(scan, v.data(), table, beyond);
    decide_ones(kernels, scan, weight, table, end_of_band, scratch.marks, v.data(), codable);
    if (codable < scan.nonzero()) {
        RdBand out;
        out.energy = scan.energy;
        return out;
    }
    return kept_totals(scan, v.data(), table, end_of_band);
}

RdBand rd_quantise_band(const BandScan &scan, double lambda, int table, bool end_of_band, RdScratch &scratch,
                        std::vector<int16_t> &v) {
    return rd_quantise_band(rd_quantiser_kernels(), scan, lambda, table, end_of_band, scratch, v);
}

bool rd_quantise_values(const RdQuantiserKernels &kernels, const BandScan &scan, double lambda, int table,
                        bool end_of_band, RdScratch &scratch, KeptValues &kept) {
    std::vector<int16_t> &v = scratch.stepped;
    const size_t n = scan.nonzero();
    v.resize(std::max(v.size(), n));
    const float weight = static_cast<float>(lambda);
    end_of_band = end_of_band && table_mode(table) == 1;
    uint64_t *marks = marks_for(scan, scratch.marks);
    const bool beyond = kernels.step_values(scan, table, weight, v.data());
    if (codable_values(scan, v.data(), table, beyond) < n) return false;
    kernels.mark_drops(scan, v.data(), table, weight, end_of_band, marks);
    resolve_drops(scan, v.data(), marks, n, table, weight, end_of_band);
    if (kept.position.size() < n + kCompactionSlack) {
        kept.position.resize(n + kCompactionSlack);
        kept.value.resize(n + kCompactionSlack);
    }
    kept.count =
        band_coder_kernels().keep_nonzero(scan.position.data(), v.data(), n, kept.position.data(), kept.value.data());
    return true;
}

bool rd_quantise_values(const BandScan &scan, double lambda, int table, bool end_of_band, RdScratch &scratch,
                        KeptValues &kept) {
    return rd_quantise_values(rd_quantiser_kernels(), scan, lambda, table, end_of_band, scratch, kept);
}

RdBand rd_quantise_band_again(const BandScan &scan, double lambda, int table, bool end_of_band, RdScratch &scratch,
                              std::vector<int16_t> &v) {
    // The values kept, as a scan of their own: their runs are now the ones
    // the band will have.
    BandScan &kept = scratch.kept;
    kept.count = scan.count;
    kept.energy = scan.energy;
    kept.kept = 0;
    kept.position.resize(scan.nonzero());
    kept.value.resize(scan.nonzero());
    kept.magnitude.resize(scan.nonzero());
    for (size_t i = 0; i < scan.nonzero(); ++i) {
        if (v[i] == 0) continue;
        kept.position[kept.kept] = scan.position[i];
        kept.value[kept.kept] = v[i];
        kept.magnitude[kept.kept] = scan.magnitude[i];
        ++kept.kept;
    }
    // Carried already: the first pass found every value codable.
    end_of_band = end_of_band && table_mode(table) == 1;
    decide_ones(rd_quantiser_kernels(), kept, static_cast<float>(lambda), table, end_of_band, scratch.marks,
                kept.value.data(), kept.nonzero());
    const RdBand out = kept_totals(kept, kept.value.data(), table, end_of_band);
    for (size_t i = 0, k = 0; i < scan.nonzero(); ++i)
        if (v[i] != 0) v[i] = kept.value[k++];
    return out;
}

namespace {

constexpr int32_t kLargeBand = 1024;

}  // namespace

int choose_band_coding(const BandScan &scan, int component, const DecisionSettings &settings, DecisionScratch &scratch,
                       BandCoderScratch &coder, BandChoice choices[2]) {
    const SparseBand rounded{scan.count, scan.position.data(), scan.value.data(), scan.nonzero(), true};
    // The mode quantised whole is coded first, the other is the fallback.
    std::vector<int16_t> *values = scratch.values;
    double costs[2] = {};
    int n = 0;
    int64_t rounded_bits[2] = {};
    // In a large band where most values are nonzero, mode 0 (values to +-123
    // in one symbol) is as good as always the cheaper, and mode 1 (runs to 59
    // and an end-of-band symbol) where nearly all are zeros.
    const double density = static_cast<double>(scan.nonzero()) / std::max(1, scan.count);
    if (settings.effort < 2 && scan.count >= kLargeBand && (density >= 0.7 || density <= 0.04)) {
        rounded_bits[density >= 0.7 ? 1 : 0] = 1;
    } else if (settings.effort < 2) {
        const int tables[2] = {huffman_table_for(0, component), huffman_table_for(1, component)};
        sparse_band_bits(rounded, tables, settings.end_of_band, coder, rounded_bits);
    }
    for (int mode = 0; mode < 2; ++mode) {
        if ((mode == 0 && settings.modes == ModeChoice::kMode1Only) ||
            (mode == 1 && settings.modes == ModeChoice::kMode0Only))
            continue;
        const int table = huffman_table_for(mode, component);
        if (settings.effort >= 2) {
            const RdBand rd = rd_step_values(scan, settings.lambda, table, settings.end_of_band, values[mode]);
            if (!rd.codable) continue;
            costs[n] = rd.cost(settings.lambda);
            choices[n++] = {mode, {scan.count, scan.position.data(), values[mode].data(), scan.nonzero()}};
        } else {
            if (rounded_bits[mode] >= kNoCoding) continue;
            costs[n] = static_cast<double>(rounded_bits[mode]);
            choices[n++] = {mode, rounded};
        }
    }
    if (n == 2 && costs[1] < costs[0]) std::swap(choices[0], choices[1]), std::swap(costs[0], costs[1]);
    if (n > 0 && settings.effort < 2) {
        // The decisions' values alone: their error and bits choose nothing
        // here.
        KeptValues &kept = scratch.kept;
        const int table = huffman_table_for(choices[0].mode, component);
        if (rd_quantise_values(scan, settings.lambda, table, settings.end_of_band, scratch.rd, kept)) {
            choices[0].values = {scan.count, kept.position.data(), kept.value.data(), kept.count, true};
        } else {
            choices[0] = choices[1];
            --n;
        }
    } else if (n > 0) {
        const int mode = choices[0].mode;
        const int table = huffman_table_for(mode, component);
        RdBand rd = rd_quantise_band(scan, settings.lambda, table, settings.end_of_band, scratch.rd, values[mode]);
        if (rd.codable)
            rd = rd_quantise_band_again(scan, settings.lambda, table, settings.end_of_band, scratch.rd, values[mode]);
        if (!rd.codable) {
            choices[0] = choices[1];
            --n;
        } else {
            choices[0].values.value = values[mode].data();
            // The band's zeros can cost less than any of the values kept one
            // by one (their runs cost less than their sum): then the band is
            // absent. At a change of widths a whole band comes or goes, a
            // step in the rate the default leaves out.
            if (rd.energy <= rd.cost(settings.lambda)) choices[0].values.entries = 0;
        }
    }
    if (n == 0) choices[n++] = {0, {scan.count, nullptr, nullptr, 0}};  // refused by every mode: zeros
    return n;
}

}  // namespace morvel::encode
