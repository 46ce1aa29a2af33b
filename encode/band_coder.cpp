// Band entropy coding on the field writer: coefficients to symbols, with the
// cheapest split of every zero run, the cheaper mode chosen, and the
// re-coding that keeps false delimiters out of a band's words. The mode
// choice's bits and the compaction of the values run through the processor's
// kernels (band_coder_kernels.inc, built here for SSE2 and AVX2).
#include "encode/band_coder.h"

#include <algorithm>
#include <limits>

#include "encode/band_coder_kernels.h"
#include "encode/code_lengths.h"
#include "encode/field_writer.h"
#include "platform/vector_ops.h"

namespace morvel::encode {

namespace {

#define MORVEL_KERNELS_FILE "encode/band_coder_kernels.inc"
#include "platform/kernels_per_set.inc"

// Turns the quantised coefficients of one band into 32-bit words: a header, Huffman-coded values
// and zero runs, and zero padding. code_band lists the non-zero values, code_sparse_band puts the
// cheaper mode first, and code_band_choices packs the first choice that works straight from that
// list. Only when the packed words hold a false delimiter is the band made dense again, tokenized
// and handed to code_in_mode, which splits zero runs until the words are free of it. code_band_ref
// takes the dense path from the start, so tokenize, sparse_band_bits and pack_sparse_band have to
// make the same choices for every run and value.
bool is_run_symbol(int mode, uint8_t s) {
    const CodingAlphabet &a = kCodingAlphabets[mode];
    if (s > a.run_offset && s <= a.run_offset + a.longest_short_run) return true;
    for (int32_t k = 0; k < a.run_escape_count; ++k) {
        if (a.run_escapes[k].symbol == s) return true;
    }
    // The end-of-band symbol stands for a run too: tokenize gives that run an ordinal, and the
    // count in code_in_mode must agree with it.
    return mode == 1 && s == kMode1EndOfBand;
}

// Symbols of a band in one mode. Zero runs whose ordinal is in `split` start
// with a run of one, which moves every later bit (the lever against false
// delimiters).
bool tokenize(const int16_t *q, int32_t count, int mode, int table, bool end_of_band, const std::vector<int32_t> &split,
              std::vector<BandSymbol> &symbols) {
    symbols.clear();
    const RunCoster &runs = run_coster(table);
    int32_t ordinal = 0;
    for (int32_t i = 0; i < count;) {
        if (q[i] != 0) {
            // Values go in one at a time, so the zero runs between them stay in this function's
            // hands. On failure the symbols so far are left in the vector and are of no use.
            if (!band_symbols(mode, q + i, 1, false, symbols)) return false;
            ++i;
            continue;
        }
        int32_t r = 1;
        while (i + r < count && q[i + r] == 0) ++r;
        const bool trailing = i + r == count;
        // A run of 5 becomes 1 and 4. A run of 1 has nothing to split off and stays as it is, even
        // when its ordinal is listed.
        if (r >= 2 && std::find(split.begin(), split.end(), ordinal) != split.end()) {
            runs.append_single(1, symbols);
            r -= 1;
            i += 1;
        }
        // Counts whole runs, not their pieces, so a run keeps its ordinal after a split and the
        // entries of `split` stay valid from one attempt to the next.
        ++ordinal;
        i += r;
        if (!trailing) {
            runs.append(r, symbols);
            continue;
        }
        // A band's last run may end in a short run that passes the end (it
        // fills to the end), or, in mode 1, in the end-of-band symbol.
        if (mode == 1 && end_of_band && runs.end_of_band_pays(r)) {
            symbols.push_back({kMode1EndOfBand, 0, 0});
            continue;
        }
        // The closing short run may be longer than what is left: with 3 zeros left and a closing
        // run of 5, the part before it is clamped to 0 and the run of 5 alone ends the band.
        const int32_t last = runs.trailing_short_run(r);
        runs.append(std::max(0, r - last), symbols);
        if (last > 0) runs.append_single(last, symbols);
    }
    return true;
}

uint64_t symbol_bits(const BandSymbol &s, const HuffmanEncodeTable &codes) {
    return uint64_t{codes.codes[s.symbol].length} + s.extra_bits;
}

uint64_t total_bits(const std::vector<BandSymbol> &symbols, const HuffmanEncodeTable &codes) {
    uint64_t bits = 0;
    for (const BandSymbol &s : symbols) bits += symbol_bits(s, codes);
    return bits;
}

// Index of the first word that the reader would take for a delimiter, or -1.
int64_t first_false_delimiter(const std::vector<uint32_t> &words, uint32_t delimiter) {
    // The last word is not tested, as it has no next word here. Of several delimiter words in a
    // row only the last can match: in D, D, X the hit is index 1.
    for (size_t p = 0; p + 1 < words.size(); ++p) {
        if (words[p] == delimiter && words[p + 1] != delimiter) return static_cast<int64_t>(p);
    }
    return -1;
}

std::vector<uint32_t> pack(uint8_t band_code, uint16_t bin_width, const std::vector<BandSymbol> &symbols,
                           const HuffmanEncodeTable &codes) {
    BitWriter w;
    write_band_header(w, band_code, bin_width);
    put_band_symbols(w, codes, symbols);
    return finished_words(w);
}

// The 8-bit band code and the 16-bit bin width; the first symbol starts right behind them, in the
// first word.
constexpr uint32_t kBandHeaderBits = 24;

// Codes the band in one mode from its unsplit symbols, splitting zero runs
// ahead of each false delimiter until none is left. False when the splits run
// out.
bool code_in_mode(const int16_t *q, int32_t count, int mode, int component, uint16_t bin_width,
                  const BandCoderOptions &options, std::vector<BandSymbol> symbols, CodedBand &out) {
    const int table = huffman_table_for(mode, component);
    const HuffmanEncodeTable &codes = huffman_encode_table(table);
    const uint8_t band_code = mode == 0 ? kBandCodeMode0 : kBandCodeMode1;
    std::vector<int32_t> split;
    constexpr int kMaxSplits = 64;
    for (int attempt = 0; attempt <= kMaxSplits; ++attempt) {
        // The first attempt takes the symbols as the caller made them, so they must come from
        // tokenize with an empty split list; later attempts make them anew with one more run
        // split.
        if (attempt > 0 && !tokenize(q, count, mode, table, options.end_of_band, split, symbols)) return false;
        std::vector<uint32_t> words = pack(band_code, bin_width, symbols, codes);
        const int64_t hazard = options.avoid_false_delimiters ? first_false_delimiter(words, options.delimiter) : -1;
        if (hazard < 0) {
            // The coding is stored only on success. The count of recodings below grows on failure
            // too, and the callers add it up over the modes they try.
            out.band_code = band_code;
            out.bin_width = bin_width;
            out.words = std::move(words);
            out.data_bits = total_bits(symbols, codes);
            return true;
        }
        ++out.recodings;
        // The run to split: the last one not split yet that starts before the
        // end of the false delimiter, counted by ordinal among the band's runs.
        const uint64_t limit = static_cast<uint64_t>(hazard + 1) * 32;
        uint64_t bit = kBandHeaderBits;
        int32_t ordinal = -1, chosen = -1;
        bool in_run = false;
        for (size_t k = 0; k < symbols.size() && bit < limit; ++k) {
            // Neighbouring run symbols are pieces of one run, since two runs always have a value
            // between them. This gives the same ordinals as tokenize.
            const bool run = is_run_symbol(mode, symbols[k].symbol);
            if (run && !in_run) {
                ++ordinal;
                // Later runs overwrite earlier ones, so the run nearest to the false delimiter
                // wins. If runs 0, 1 and 2 start before the limit and 2 is already split, 1 is
                // chosen.
                if (std::find(split.begin(), split.end(), ordinal) == split.end()) chosen = ordinal;
            }
            in_run = run;
            bit += symbol_bits(symbols[k], codes);
        }
        // Every run ahead of the false delimiter is split already, so another attempt would give
        // the same words.
        if (chosen < 0) return false;
        split.push_back(chosen);
    }
    return false;
}

// Only the header is written, and data_bits stays 0. The bin width goes into the header even
// though no coefficient follows.
CodedBand absent_band(uint16_t bin_width) {
    CodedBand out;
    out.band_code = kBandCodeAbsent;
    out.bin_width = bin_width;
    BitWriter w;
    write_band_header(w, kBandCodeAbsent, bin_width);
    out.words = finished_words(w);
    return out;
}

}  // namespace

bool has_false_delimiter(const std::vector<uint32_t> &words, uint32_t delimiter) {
    return first_false_delimiter(words, delimiter) >= 0;
}

namespace {

PairedCosts make_paired_costs(int first, int second) {
    PairedCosts c;
    c.runs.resize(PairedCosts::kRuns + 1);
    for (int32_t r = 0; r <= PairedCosts::kRuns; ++r)
        c.runs[r] = run_coster(first).cost(r) | run_coster(second).cost(r) << 16;
    c.values.resize(2 * kTabulatedValues + 1);
    for (int32_t v = -kTabulatedValues; v <= kTabulatedValues; ++v)
        c.values[v + kTabulatedValues] = v == 0 ? 0 : value_bits(first, v) | value_bits(second, v) << 16;
    return c;
}

int32_t code_word(PackedCode c) {
    return c.length <= kCodeWordBits ? static_cast<int32_t>(c.bits << 8 | c.length) : kLongCode;
}

CodeWords make_code_words(int table) {
    CodeWords w;
    const PackedCode *runs = run_coster(table).packed_runs();
    w.runs.resize(RunCoster::kPackedRuns + 2);
    // (A run whose coding takes more than 32 bits has length 0 there.)
    for (int32_t r = 0; r <= RunCoster::kPackedRuns; ++r)
        w.runs[r] = r > 0 && runs[r].length == 0 ? kLongCode : code_word(runs[r]);
    w.runs[RunCoster::kPackedRuns + 1] = kLongCode;
    const PackedCode *values = packed_values(table) + kTabulatedValues;
    w.values.resize(2 * kTabulatedValues + 1);
    for (int32_t v = -kTabulatedValues; v <= kTabulatedValues; ++v)
        w.values[v + kTabulatedValues] = values[v].length == 0 ? kLongCode : code_word(values[v]);
    return w;
}

template <int First, int Second>
const PairedCosts &paired_costs_of() {
    static const PairedCosts costs = make_paired_costs(First, Second);
    return costs;
}

}  // namespace

const PairedCosts &paired_costs(int first_table, int second_table) {
    using Costs = const PairedCosts &(*)();
    static constexpr Costs kPairs[3][3] = {{paired_costs_of<0, 0>, paired_costs_of<0, 1>, paired_costs_of<0, 2>},
                                           {paired_costs_of<1, 0>, paired_costs_of<1, 1>, paired_costs_of<1, 2>},
                                           {paired_costs_of<2, 0>, paired_costs_of<2, 1>, paired_costs_of<2, 2>}};
    return kPairs[first_table][second_table]();
}

const CodeWords &code_words(int table) {
    static const CodeWords words[3] = {make_code_words(0), make_code_words(1), make_code_words(2)};
    return words[table];
}

BandCoderKernels band_coder_kernels_for(SimdLevel level) {
    return level == SimdLevel::kAvx2 ? avx2::kKernels : sse2::kKernels;
}

namespace {

// The band's nonzero values alone, where it holds zeros (in position and
// value, which keep their room).
SparseBand without_zeros(const BandCoderKernels &kernels, const SparseBand &band, std::vector<int32_t> &position,
                         std::vector<int16_t> &value) {
    if (band.nonzero || std::find(band.value, band.value + band.entries, 0) == band.value + band.entries) return band;
    if (position.size() < band.entries + kCompactionSlack) {
        position.resize(band.entries + kCompactionSlack);
        value.resize(band.entries + kCompactionSlack);
    }
    const size_t kept = kernels.keep_nonzero(band.position, band.value, band.entries, position.data(), value.data());
    return {band.count, position.data(), value.data(), kept};
}

}  // namespace

void sparse_band_bits(const BandCoderKernels &kernels, const SparseBand &sparse, const int tables[2], bool end_of_band,
                      BandCoderScratch &scratch, int64_t bits[2]) {
    const SparseBand band = without_zeros(kernels, sparse, scratch.position, scratch.value);
    bits[0] = bits[1] = 0;
    kernels.entry_bits(band.position, band.value, band.entries, tables, bits);
    const int32_t next = band.entries > 0 ? band.position[band.entries - 1] + 1 : 0;
    for (int t = 0; t < 2; ++t) {
        if (next < band.count)
            bits[t] +=
                run_coster(tables[t]).trailing_cost(band.count - next, table_mode(tables[t]) == 1 && end_of_band);
    }
}

void sparse_band_bits(const SparseBand &band, const int tables[2], bool end_of_band, BandCoderScratch &scratch,
                      int64_t bits[2]) {
    sparse_band_bits(band_coder_kernels(), band, tables, end_of_band, scratch, bits);
}

int64_t sparse_band_bits(const SparseBand &band, int table, bool end_of_band, BandCoderScratch &scratch) {
    const int tables[2] = {table, table};
    int64_t bits[2];
    sparse_band_bits(band, tables, end_of_band, scratch, bits);
    return bits[0];
}

namespace {

// Bits into words, most significant first: a 64-bit accumulator whose low
// `held` bits (below 32 between puts) wait for their word. Every put stores
// the word the accumulator would complete and steps past it only when it is
// complete, so that no put branches; where nothing completes, the store lands
// in the word after the last, which the room kept ahead of `out` covers. The
// state goes by value, so that the coding loop keeps it in registers (a call
// that took it by reference would send it to memory at every put).
struct Packer {
    uint64_t acc = 0;
    uint32_t *out = nullptr;
    uint32_t held = 0;
};

// 0 to 32 bits, nothing above them set.
[[gnu::always_inline]] inline Packer put(Packer p, uint32_t bits, uint32_t length) {
    p.acc = p.acc << length | bits;
    p.held += length;
    *p.out = static_cast<uint32_t>(p.acc >> (p.held & 31));
    p.out += p.held >> 5;
    p.held &= 31;
    return p;
}
[[gnu::always_inline]] inline Packer put(Packer p, PackedCode code) {
    return put(p, code.bits, code.length);
}
inline Packer put(Packer p, const HuffmanEncodeTable &codes, const BandSymbol &s) {
    const HuffmanCode c = codes.codes[s.symbol];
    return put(p, static_cast<uint32_t>(c.code) << s.extra_bits | s.extra, uint32_t{c.length} + s.extra_bits);
}

// The room a band's packing starts with: its header, and two puts for each
// value (its run and itself), which write at most a word each, and the store
// past the last word; runs that one string of 32 bits cannot code make their
// own room.
size_t packing_room(size_t entries) {
    return 4 + 2 * entries;
}

// The pieces of a run longer than any one string codes, each up to 32 bits,
// with room made for them in `words`, the packer's room, and kept for the
// `entries` values still to come. (The packer's fields go one by one: a
// record would go through memory.)
[[gnu::noinline]] Packer put_long_run(uint64_t acc, uint32_t *out, uint32_t held, std::vector<uint32_t> &words,
                                      size_t entries, const RunCoster &runs, const HuffmanEncodeTable &codes,
                                      int32_t r) {
    Packer p{acc, out, held};
    const size_t used = static_cast<size_t>(p.out - words.data());
    const size_t room = used + static_cast<size_t>(r / runs.longest()) + 8 + packing_room(entries);
    if (words.size() < room) {
        words.resize(room);
        p.out = words.data() + used;
    }
    for (; r > runs.longest(); r -= runs.longest()) p = put(p, codes, runs.single_symbol(runs.longest()));
    for (; r > 0; r -= runs.piece(r)) p = put(p, codes, runs.single_symbol(runs.piece(r)));
    return p;
}
Packer put_long_run(Packer p, std::vector<uint32_t> &words, size_t entries, const RunCoster &runs,
                    const HuffmanEncodeTable &codes, int32_t r) {
    return put_long_run(p.acc, p.out, p.held, words, entries, runs, codes, r);
}

// The band's header and unsplit symbols (as tokenize makes them) into words,
// from values that are all nonzero; false when the mode cannot carry a value.
// `scratch.words` is the packer's room (it only grows), of which the first
// `count` are the band's.
bool pack_sparse_band(const SparseBand &band, int mode, int table, bool end_of_band, uint8_t band_code,
                      uint16_t bin_width, BandCoderScratch &scratch, size_t &count, uint64_t &bits) {
    std::vector<uint32_t> &words = scratch.words;
    const RunCoster &runs = run_coster(table);
    const HuffmanEncodeTable &codes = huffman_encode_table(table);
    const PackedCode *packed_runs = runs.packed_runs();
    const size_t entries = band.entries;
    if (words.size() < packing_room(entries)) words.resize(packing_room(entries));
    std::vector<uint32_t> &entry_code = scratch.entry_code, &entry_length = scratch.entry_length;
    if (entry_code.size() < entries) {
        entry_code.resize(entries);
        entry_length.resize(entries);
    }
    band_coder_kernels().entry_codes(band.position, band.value, entries, table, entry_code.data(), entry_length.data());
    Packer p{0, words.data(), 0};
    p = put(p, static_cast<uint32_t>(band_code) << 16 | bin_width, kBandHeaderBits);
    for (size_t i = 0; i < entries; ++i) {
        const uint32_t length = entry_length[i];
        if (length != 0) [[likely]] {
            p = put(p, entry_code[i], length);
            continue;
        }
        // A long run or value, or the two together longer than 32 bits.
        const int32_t r = band.position[i] - (i == 0 ? 0 : band.position[i - 1] + 1);
        const PackedCode run = packed_runs[r <= RunCoster::kPackedRuns ? r : 0];
        p = run.length == 0 && r != 0 ? put_long_run(p, words, entries - i, runs, codes, r) : put(p, run);
        BandSymbol symbol;
        if (!value_band_symbol(mode, band.value[i], symbol)) return false;
        p = put(p, codes, symbol);
    }
    const int32_t next = entries > 0 ? band.position[entries - 1] + 1 : 0;
    if (next < band.count) {
        const int32_t r = band.count - next;
        if (mode == 1 && end_of_band && runs.end_of_band_pays(r)) {
            p = put(p, codes, {kMode1EndOfBand, 0, 0});
        } else {
            const int32_t last = runs.trailing_short_run(r);
            if (r > last) p = put_long_run(p, words, 0, runs, codes, r - last);
            if (last > 0) p = put(p, codes, runs.single_symbol(last));
        }
    }
    count = static_cast<size_t>(p.out - words.data());
    bits = count * 32 + p.held - kBandHeaderBits;
    if (p.held > 0) words[count++] = static_cast<uint32_t>(p.acc << (32 - p.held));
    return true;
}

std::vector<int16_t> dense_values(const SparseBand &band) {
    std::vector<int16_t> q(static_cast<size_t>(band.count), 0);
    for (size_t i = 0; i < band.entries; ++i) q[band.position[i]] = band.value[i];
    return q;
}

}  // namespace

bool code_band_choices(const BandChoice *choices, int count, int component, uint16_t bin_width,
                       const BandCoderOptions &options, BandCoderScratch &scratch, CodedBand &out) {
    const std::vector<uint32_t> &room = scratch.words;
    int recodings = 0;
    for (int c = 0; c < count; ++c) {
        const SparseBand band = without_zeros(band_coder_kernels(), choices[c].values, scratch.position, scratch.value);
        if (bin_width == 0 || band.entries == 0) {
            out = absent_band(bin_width);
            out.recodings = recodings;
            return true;
        }
        const int mode = choices[c].mode;
        const int table = huffman_table_for(mode, component);
        const uint8_t band_code = mode == 0 ? kBandCodeMode0 : kBandCodeMode1;
        uint64_t bits = 0;
        size_t words = 0;
        if (!pack_sparse_band(band, mode, table, options.end_of_band, band_code, bin_width, scratch, words, bits))
            continue;
        std::vector<uint32_t> packed(room.begin(), room.begin() + static_cast<ptrdiff_t>(words));
        if (!options.avoid_false_delimiters || first_false_delimiter(packed, options.delimiter) < 0) {
            out.band_code = band_code;
            out.bin_width = bin_width;
            out.words = std::move(packed);
            out.data_bits = bits;
            out.recodings = recodings;
            return true;
        }
        const std::vector<int16_t> q = dense_values(band);
        std::vector<BandSymbol> symbols;
        tokenize(q.data(), band.count, mode, table, options.end_of_band, {}, symbols);
        CodedBand coded;
        const bool ok =
            code_in_mode(q.data(), band.count, mode, component, bin_width, options, std::move(symbols), coded);
        recodings += coded.recodings;
        if (ok) {
            out = std::move(coded);
            out.recodings = recodings;
            return true;
        }
    }
    out = absent_band(bin_width);
    out.recodings = recodings;
    return false;
}

bool code_sparse_band(const SparseBand &band, int component, uint16_t bin_width, const BandCoderOptions &options,
                      BandCoderScratch &scratch, CodedBand &out) {
    // Each allowed mode that can carry the band, the cheaper first; the other
    // one is the fallback.
    BandChoice choices[2];
    int64_t bits[2] = {};
    int n = 0;
    for (int mode = 0; mode < 2; ++mode) {
        if ((mode == 0 && options.modes == ModeChoice::kMode1Only) ||
            (mode == 1 && options.modes == ModeChoice::kMode0Only))
            continue;
        choices[n++] = {mode, band};
    }
    if (n == 2) {
        const int tables[2] = {huffman_table_for(0, component), huffman_table_for(1, component)};
        sparse_band_bits(band, tables, options.end_of_band, scratch, bits);
        if (bits[1] < bits[0]) std::swap(choices[0], choices[1]);
    }
    return code_band_choices(choices, n, component, bin_width, options, scratch, out);
}

bool code_band(const int16_t *q, int32_t count, int component, uint16_t bin_width, const BandCoderOptions &options,
               CodedBand &out) {
    std::vector<int32_t> position;
    std::vector<int16_t> value;
    for (int32_t k = 0; k < count; ++k) {
        if (q[k] == 0) continue;
        position.push_back(k);
        value.push_back(q[k]);
    }
    BandCoderScratch scratch;
    return code_sparse_band({count, position.data(), value.data(), value.size()}, component, bin_width, options,
                            scratch, out);
}

bool code_band_ref(const int16_t *q, int32_t count, int component, uint16_t bin_width, const BandCoderOptions &options,
                   CodedBand &out) {
    if (bin_width == 0 || std::none_of(q, q + count, [](int16_t v) { return v != 0; })) {
        out = absent_band(bin_width);
        return true;
    }
    struct Candidate {
        int mode;
        std::vector<BandSymbol> symbols;
        uint64_t bits;
    };
    std::vector<Candidate> candidates;
    for (int mode = 0; mode < 2; ++mode) {
        if ((mode == 0 && options.modes == ModeChoice::kMode1Only) ||
            (mode == 1 && options.modes == ModeChoice::kMode0Only))
            continue;
        Candidate c{mode, {}, 0};
        const int table = huffman_table_for(mode, component);
        // A mode that cannot carry some value is no candidate. With no candidate left the loop
        // below does nothing, and the band ends absent with a result of false.
        if (!tokenize(q, count, mode, table, options.end_of_band, {}, c.symbols)) continue;
        c.bits = total_bits(c.symbols, huffman_encode_table(table));
        candidates.push_back(std::move(c));
    }
    // The same tie rule as in code_sparse_band; otherwise the reference could pick the other mode
    // at equal cost.
    if (candidates.size() == 2 && candidates[1].bits < candidates[0].bits) std::swap(candidates[0], candidates[1]);
    int recodings = 0;
    for (Candidate &c : candidates) {
        CodedBand coded;
        const bool ok = code_in_mode(q, count, c.mode, component, bin_width, options, std::move(c.symbols), coded);
        recodings += coded.recodings;
        if (ok) {
            out = std::move(coded);
            out.recodings = recodings;
            return true;
        }
    }
    out = absent_band(bin_width);
    out.recodings = recodings;
    return false;
}

}  // namespace morvel::encode
