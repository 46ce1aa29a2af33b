// Band entropy coding: coefficients to symbols (values, zero runs and their
// escapes), the cheapest split of every zero run, bit packing, and the
// re-coding that keeps false delimiters out of a band's words.
#include "encode/band_coder.h"

#include <algorithm>
#include <limits>
#include <span>

#include "encode/code_tables.h"

namespace morvel::encode {

namespace {

struct Token {
    uint8_t symbol;
    uint8_t extra_bits;
    uint32_t extra;
};

// A run-length class: one symbol, its extra bits, the runs it codes.
struct RunClass {
    uint8_t symbol;
    uint8_t extra_bits;
    int32_t first;
    int32_t last;
};

constexpr RunClass kMode0RunClasses[] = {{2, 4, 5, 20}, {3, 8, 21, 276}, {4, 12, 277, 4372}};
constexpr int32_t kMode0ShortRuns = 4;  // symbols 252 to 255
constexpr RunClass kMode1RunClasses[] = {
    {250, 1, 60, 61},     {249, 2, 62, 65},       {248, 3, 66, 73},    {247, 4, 74, 89},
    {246, 5, 90, 121},    {245, 6, 122, 185},     {244, 7, 186, 313},  {243, 8, 314, 569},
    {242, 9, 570, 1081},  {241, 10, 1082, 2105},  {240, 14, 2106, 18489},
    // 239 adds its 16 extra bits to 18490 modulo 65536; runs above 65535 would
    // wrap (and a sum of 65536 ends the band), so they are coded in pieces.
    {239, 16, 18490, 65535}};
constexpr int32_t kMode1ShortRuns = 59;  // symbols 65 to 123
constexpr uint8_t kEndOfBand = 253;
constexpr int32_t kMode1MaxMagnitude = 545 + 8191;

// The cheapest way to code each run length as a sequence of run symbols,
// for one coding mode and table.
class RunCoster {
public:
    RunCoster(int mode, const EncodeTable &table) : mode_(mode), table_(table) {
        const int32_t longest = classes().back().last;
        cost_.assign(longest + 1, kInfinite);
        piece_.assign(longest + 1, 0);
        cost_[0] = 0;
        for (int32_t r = 1; r <= longest; ++r) {
            int32_t best = single_cost(r), piece = r;
            for (int32_t s = 1; s <= std::min(short_runs(), r - 1); ++s) {
                const int32_t c = short_cost(s) + cost_[r - s];
                if (c < best) best = c, piece = s;
            }
            cost_[r] = best;
            piece_[r] = piece;
        }
    }

    int32_t longest() const { return classes().back().last; }
    int32_t short_runs() const { return mode_ == 0 ? kMode0ShortRuns : kMode1ShortRuns; }

    // Bits of the cheapest exact coding of a run of r zeros (r <= longest).
    int32_t cost(int32_t r) const { return cost_[r]; }

    int32_t short_cost(int32_t s) const { return table_.length(short_symbol(s)); }

    // Appends the tokens of the cheapest exact coding of r zeros.
    void append(int32_t r, std::vector<Token> &tokens) const {
        while (r > longest()) {
            append_single(longest(), tokens);
            r -= longest();
        }
        while (r > 0) {
            const int32_t piece = piece_[r];
            append_single(piece, tokens);
            r -= piece;
        }
    }

    // Bits of r > longest zeros coded in whole longest pieces plus the rest.
    int32_t chunked_cost(int32_t r) const {
        int32_t bits = 0;
        while (r > longest()) bits += single_cost(longest()), r -= longest();
        return bits + cost_[r];
    }

    void append_single(int32_t r, std::vector<Token> &tokens) const {
        if (r <= short_runs()) {
            tokens.push_back({short_symbol(r), 0, 0});
            return;
        }
        for (const RunClass &c : classes()) {
            if (r >= c.first && r <= c.last) {
                tokens.push_back({c.symbol, c.extra_bits, static_cast<uint32_t>(r - c.first)});
                return;
            }
        }
    }

    static constexpr int32_t kInfinite = std::numeric_limits<int32_t>::max() / 4;

private:
    std::span<const RunClass> classes() const {
        if (mode_ == 0) return kMode0RunClasses;
        return kMode1RunClasses;
    }
    uint8_t short_symbol(int32_t s) const { return static_cast<uint8_t>(mode_ == 0 ? 251 + s : 64 + s); }

    int32_t single_cost(int32_t r) const {
        if (r <= short_runs()) return short_cost(r);
        for (const RunClass &c : classes()) {
            if (r >= c.first && r <= c.last) return table_.length(c.symbol) + c.extra_bits;
        }
        return kInfinite;
    }

    int mode_;
    const EncodeTable &table_;
    std::vector<int32_t> cost_;
    std::vector<int32_t> piece_;  // length of the first piece of the cheapest coding
};

int table_index(int mode, int component) { return mode == 0 ? 0 : component == 0 ? 1 : 2; }

const RunCoster &run_coster(int table) {
    static const RunCoster costers[3] = {RunCoster(0, encode_table(0)), RunCoster(1, encode_table(1)),
                                         RunCoster(1, encode_table(2))};
    return costers[table];
}

bool value_token(int mode, int32_t v, Token &t) {
    const int32_t m = v < 0 ? -v : v;
    if (mode == 0) {
        if (m <= 123) t = {static_cast<uint8_t>(v + 128), 0, 0};
        else if (m <= 251) t = {0, 8, static_cast<uint32_t>(v > 0 ? v - 124 : 128 + (v + 251))};
        else if (m <= 2299) t = {1, 12, static_cast<uint32_t>(v > 0 ? v - 252 : 2048 + (v + 2299))};
        else t = {128, 16, static_cast<uint32_t>(v > 0 ? v - 2300 : 32768 + (v + 35067))};
        return true;
    }
    if (m <= 32) t = {static_cast<uint8_t>(v + 32), 0, 0};
    else if (m <= 544) t = {255, 10, static_cast<uint32_t>(v > 0 ? v - 33 : v + 1056)};
    else if (m <= kMode1MaxMagnitude) t = {254, 14, static_cast<uint32_t>(v > 0 ? v - 545 : v + 16928)};
    else return false;
    return true;
}

// Tokens of a band in one mode. Zero runs whose ordinal is in `split` start
// with a run of one, which moves every later bit (the lever against false
// delimiters).
bool tokenize(const int16_t *q, int32_t count, int mode, int table, bool end_of_band, const std::vector<int32_t> &split,
              std::vector<Token> &tokens) {
    tokens.clear();
    const RunCoster &runs = run_coster(table);
    const EncodeTable &codes = encode_table(table);
    int32_t ordinal = 0;
    for (int32_t i = 0; i < count;) {
        if (q[i] != 0) {
            Token t;
            if (!value_token(mode, q[i], t)) return false;
            tokens.push_back(t);
            ++i;
            continue;
        }
        int32_t r = 1;
        while (i + r < count && q[i + r] == 0) ++r;
        const bool trailing = i + r == count;
        if (std::find(split.begin(), split.end(), ordinal) != split.end() && r >= 2) {
            runs.append_single(1, tokens);
            r -= 1;
            i += 1;
        }
        ++ordinal;
        i += r;
        if (!trailing) {
            runs.append(r, tokens);
            continue;
        }
        // A band's last run may end in a short run that passes the end (it
        // fills to the end), or, in mode 1, in the end-of-band symbol.
        int32_t best = r <= runs.longest() ? runs.cost(r) : runs.chunked_cost(r);
        int32_t best_short = 0;
        for (int32_t s = 1; s <= runs.short_runs(); ++s) {
            const int32_t rest = std::max(0, r - s);
            const int32_t c = runs.short_cost(s) + (rest <= runs.longest() ? runs.cost(rest) : runs.chunked_cost(rest));
            if (c < best) best = c, best_short = s;
        }
        if (mode == 1 && end_of_band && codes.length(kEndOfBand) < best) {
            tokens.push_back({kEndOfBand, 0, 0});
        } else if (best_short > 0) {
            runs.append(std::max(0, r - best_short), tokens);
            runs.append_single(best_short, tokens);
        } else {
            runs.append(r, tokens);
        }
    }
    return true;
}

uint64_t token_bits(const std::vector<Token> &tokens, const EncodeTable &codes) {
    uint64_t bits = 0;
    for (const Token &t : tokens) bits += codes.length(t.symbol) + t.extra_bits;
    return bits;
}

// Most-significant-bit-first packing into 32-bit words.
class WordPacker {
public:
    void put(uint32_t value, int bits) {
        for (int done = 0; done < bits;) {
            const int room = 32 - used_;
            const int take = std::min(room, bits - done);
            const uint32_t chunk = (value >> (bits - done - take)) & ((take == 32) ? ~0u : ((1u << take) - 1u));
            current_ |= take == 32 ? chunk : chunk << (room - take);
            used_ += take;
            done += take;
            if (used_ == 32) flush();
        }
        bit_count_ += static_cast<uint64_t>(bits);
    }
    uint64_t bit_count() const { return bit_count_; }
    // The rest of the last word stays zero: padding.
    std::vector<uint32_t> finish() {
        if (used_ > 0) flush();
        return std::move(words_);
    }

private:
    void flush() {
        words_.push_back(current_);
        current_ = 0;
        used_ = 0;
    }
    std::vector<uint32_t> words_;
    uint32_t current_ = 0;
    int used_ = 0;
    uint64_t bit_count_ = 0;
};

// Packs header and tokens; token_start[k] is the bit at which token k starts.
std::vector<uint32_t> pack(uint8_t band_code, uint16_t bin_width, const std::vector<Token> &tokens,
                           const EncodeTable &codes, std::vector<uint64_t> *token_start) {
    WordPacker p;
    p.put(band_code, 8);
    p.put(bin_width, 16);
    if (token_start) token_start->clear();
    for (const Token &t : tokens) {
        if (token_start) token_start->push_back(p.bit_count());
        p.put(codes.code(t.symbol), codes.length(t.symbol));
        if (t.extra_bits > 0) p.put(t.extra, t.extra_bits);
    }
    return p.finish();
}

// Index of the first word that the reader would take for a delimiter, or -1.
int64_t first_false_delimiter(const std::vector<uint32_t> &words, uint32_t delimiter) {
    for (size_t p = 0; p + 1 < words.size(); ++p) {
        if (words[p] == delimiter && words[p + 1] != delimiter) return static_cast<int64_t>(p);
    }
    return -1;
}

bool is_run_symbol(int mode, uint8_t s) {
    return mode == 0 ? (s >= 252 || (s >= 2 && s <= 4)) : ((s >= 65 && s <= 123) || (s >= 239 && s <= 250));
}

// Codes the band in one mode, splitting zero runs ahead of each false
// delimiter until none is left. False when the mode cannot carry the band or
// the splits run out.
bool code_in_mode(const int16_t *q, int32_t count, int mode, int component, uint16_t bin_width,
                  const BandCoderOptions &options, std::vector<Token> tokens, CodedBand &out) {
    const int table = table_index(mode, component);
    const EncodeTable &codes = encode_table(table);
    const uint8_t band_code = mode == 0 ? kBandCodeMode0 : kBandCodeMode1;
    std::vector<int32_t> split;
    std::vector<uint64_t> starts;
    constexpr int kMaxSplits = 64;
    for (int attempt = 0; attempt <= kMaxSplits; ++attempt) {
        // The first attempt codes the tokens the caller made without splits.
        if (attempt > 0 && !tokenize(q, count, mode, table, options.end_of_band, split, tokens)) return false;
        std::vector<uint32_t> words = pack(band_code, bin_width, tokens, codes, &starts);
        const int64_t hazard = options.avoid_false_delimiters ? first_false_delimiter(words, options.delimiter) : -1;
        if (hazard < 0) {
            out.band_code = band_code;
            out.bin_width = bin_width;
            out.words = std::move(words);
            out.data_bits = token_bits(tokens, codes);
            return true;
        }
        ++out.recodings;
        // The run to split: the last one that starts before the end of the
        // false delimiter, counted by ordinal among the band's runs.
        const uint64_t limit = static_cast<uint64_t>(hazard + 1) * 32;
        int32_t ordinal = -1, chosen = -1;
        bool in_run = false;
        for (size_t k = 0; k < tokens.size() && starts[k] < limit; ++k) {
            const bool run = is_run_symbol(mode, tokens[k].symbol) || tokens[k].symbol == kEndOfBand;
            if (run && !in_run) {
                ++ordinal;
                if (std::find(split.begin(), split.end(), ordinal) == split.end()) chosen = ordinal;
            }
            in_run = run;
        }
        if (chosen < 0) return false;
        split.push_back(chosen);
    }
    return false;
}

}  // namespace

bool has_false_delimiter(const std::vector<uint32_t> &words, uint32_t delimiter) {
    return first_false_delimiter(words, delimiter) >= 0;
}

bool code_band(const int16_t *q, int32_t count, int component, uint16_t bin_width, const BandCoderOptions &options,
               CodedBand &out) {
    out = CodedBand{};
    const bool any = std::any_of(q, q + count, [](int16_t v) { return v != 0; });
    if (bin_width == 0 || !any) {
        out.band_code = kBandCodeAbsent;
        out.bin_width = bin_width;
        out.words = {(uint32_t{kBandCodeAbsent} << 24) | (uint32_t{bin_width} << 8)};
        return true;
    }
    // Each allowed mode that can carry the band, the cheaper first; the other
    // one is the fallback.
    struct Candidate {
        int mode;
        std::vector<Token> tokens;
        uint64_t bits;
    };
    std::vector<Candidate> candidates;
    for (int mode = 0; mode < 2; ++mode) {
        if ((mode == 0 && options.modes == ModeChoice::kMode1Only) ||
            (mode == 1 && options.modes == ModeChoice::kMode0Only))
            continue;
        Candidate c{mode, {}, 0};
        const int table = table_index(mode, component);
        if (!tokenize(q, count, mode, table, options.end_of_band, {}, c.tokens)) continue;
        c.bits = token_bits(c.tokens, encode_table(table));
        candidates.push_back(std::move(c));
    }
    if (candidates.size() == 2 && candidates[1].bits < candidates[0].bits) std::swap(candidates[0], candidates[1]);
    int recodings = 0;
    for (Candidate &c : candidates) {
        CodedBand candidate;
        const bool ok = code_in_mode(q, count, c.mode, component, bin_width, options, std::move(c.tokens), candidate);
        recodings += candidate.recodings;
        if (ok) {
            out = std::move(candidate);
            out.recodings = recodings;
            return true;
        }
    }
    out.band_code = kBandCodeAbsent;
    out.bin_width = bin_width;
    out.words = {(uint32_t{kBandCodeAbsent} << 24) | (uint32_t{bin_width} << 8)};
    out.recodings = recodings;
    return false;
}

}  // namespace morvel::encode
