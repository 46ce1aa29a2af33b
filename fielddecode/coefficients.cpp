// Coefficient decoding, table-driven: every symbol of a mode maps to what it
// does through a table derived from the mode's alphabet; for the three codes
// of the format, short codewords map straight from the look-ahead to their
// values and index steps, two at a time, through data derived when the
// library is compiled. The band is zeroed first, by the processor's kernel
// (coefficients_kernels.inc, built here for SSE2 and AVX2), so that runs only
// move the index.
#include "fielddecode/coefficients.h"

#include <array>
#include <cstdint>

#include "fielddecode/bit_reader.h"
#include "fielddecode/coefficients_kernels.h"
#include "fielddecode/huffman.h"
#include "platform/vector_ops.h"

namespace morvel {
namespace {

enum SymbolKind : uint8_t { kEndOfBand, kValue, kShortRun, kValueEscape, kRunEscape };

struct SymbolAction {
    uint8_t kind;
    uint8_t extra_bits;
    int16_t amount;   // the value, or the run; an escape's smallest magnitude or run
    int32_t largest;  // a value escape's largest magnitude
};

constexpr std::array<SymbolAction, 256> symbol_actions(const CodingAlphabet &a) {
    std::array<SymbolAction, 256> actions{};
    for (int32_t v = 1; v <= a.largest_direct_value; ++v) {
        actions[static_cast<size_t>(a.value_offset + v)] = {kValue, 0, static_cast<int16_t>(v), 0};
        actions[static_cast<size_t>(a.value_offset - v)] = {kValue, 0, static_cast<int16_t>(-v), 0};
    }
    for (int32_t r = 1; r <= a.longest_short_run; ++r) {
        actions[static_cast<size_t>(a.run_offset + r)] = {kShortRun, 0, static_cast<int16_t>(r), 0};
    }
    int32_t before = a.largest_direct_value;
    for (int32_t k = 0; k < a.value_escape_count; ++k) {
        const EscapeClass &c = a.value_escapes[k];
        actions[c.symbol] = {kValueEscape, c.extra_bits, static_cast<int16_t>(before + 1), c.largest};
        before = c.largest;
    }
    before = a.longest_short_run;
    for (int32_t k = 0; k < a.run_escape_count; ++k) {
        const EscapeClass &c = a.run_escapes[k];
        actions[c.symbol] = {kRunEscape, c.extra_bits, static_cast<int16_t>(before + 1), 0};
        before = c.largest;
    }
    return actions;
}

constexpr std::array<SymbolAction, 256> kSymbolActions[2] = {symbol_actions(kCodingAlphabets[0]),
                                                             symbol_actions(kCodingAlphabets[1])};

// What the codewords at the start of a look-ahead do to a band in the coding
// mode of their code: up to two direct values or short runs settled by the
// first kHuffmanLookupBits bits. `length` is the bits of both (0 when the
// first is not settled, or is an escape or the end of the band),
// `first_length` those of the first alone (= length when there is no
// second); each has a value to store (0 for a run, whose entries are zero
// already, or for an absent second), `first_advance` is the index step of the
// first and `advance` that of both.
//
// A run escape whose codeword the bits settle but whose run they do not has
// length 0, its codeword's length as first_length, its shortest run as
// value[0] and its extra bits as value[1].
struct CoefficientPair {
    int16_t value[2];
    uint8_t first_advance;
    uint8_t advance;
    uint8_t first_length;
    uint8_t length;
};

// The longest run of a pair's half, so that both steps fit in `advance`. The
// runs that the lookup's bits settle are shorter anyway (at most 121).
constexpr int32_t kLongestPairRun = 127;

// The run escape entry of a codeword of `known` bits or less, when it is
// one.
constexpr bool settle_run_escape(const HuffmanDecodeTable &table, const SymbolAction *actions, uint32_t prefix,
                                 int32_t known, CoefficientPair &pair) {
    const uint32_t range = 1u << (16 - known);
    const HuffmanEntry &lo = huffman_search(table, prefix * range);
    const HuffmanEntry &hi = huffman_search(table, prefix * range + range - 1);
    const SymbolAction &act = actions[lo.symbol];
    if (&lo != &hi || lo.length > known || act.kind != kRunEscape) return false;
    pair = {{act.amount, act.extra_bits}, 0, 0, lo.length, 0};
    return true;
}

// One half of a pair: the codeword that `known` bits (their value `prefix`)
// begin with, when they settle it and it is a direct value, a short run, or
// a run escape whose extra bits they also hold (a run escape that reaches
// past the band ends it, as a short run does). False for anything else.
constexpr bool settle_half(const HuffmanDecodeTable &table, const SymbolAction *actions, uint32_t prefix,
                           int32_t known, int16_t &value, uint8_t &advance, uint8_t &length) {
    if (known <= 0) return false;
    const uint32_t range = 1u << (16 - known);
    const HuffmanEntry &lo = huffman_search(table, prefix * range);
    const HuffmanEntry &hi = huffman_search(table, prefix * range + range - 1);
    if (&lo != &hi || lo.length > known) return false;
    const SymbolAction &act = actions[lo.symbol];
    if (act.kind == kValue || act.kind == kShortRun) {
        value = act.kind == kValue ? act.amount : 0;
        advance = static_cast<uint8_t>(act.kind == kValue ? 1 : act.amount);
        length = lo.length;
        return true;
    }
    if (act.kind != kRunEscape || lo.length + act.extra_bits > known) return false;
    const int32_t rest = known - lo.length - act.extra_bits;
    const int32_t e = static_cast<int32_t>(prefix >> rest) & ((1 << act.extra_bits) - 1);
    const int32_t run = (act.amount + e) & kLongestRun;
    if (run == 0 || run > kLongestPairRun) return false;
    value = 0;
    advance = static_cast<uint8_t>(run);
    length = static_cast<uint8_t>(lo.length + act.extra_bits);
    return true;
}

using PairSteps = std::array<CoefficientPair, 1 << kHuffmanLookupBits>;

// The pairs of one of kHuffmanCodeSpecs, from the table the decoder builds
// from it.
constexpr PairSteps pair_steps(int32_t code) {
    HuffmanDecodeTable table{};
    build_huffman_table(kHuffmanCodeSpecs[code], table);
    const SymbolAction *actions = kSymbolActions[coding_mode_of_code(code)].data();
    constexpr int32_t bits = kHuffmanLookupBits;
    PairSteps steps{};
    for (uint32_t v = 0; v < (1u << bits); ++v) {
        CoefficientPair pair{{0, 0}, 0, 0, 0, 0};
        uint8_t first = 0, second = 0, second_advance = 0;
        if (settle_half(table, actions, v, bits, pair.value[0], pair.first_advance, first)) {
            pair.first_length = pair.length = first;
            pair.advance = pair.first_advance;
            const int32_t known = bits - first;
            if (settle_half(table, actions, v & ((1u << known) - 1), known, pair.value[1], second_advance, second)) {
                pair.length = static_cast<uint8_t>(first + second);
                pair.advance = static_cast<uint8_t>(pair.first_advance + second_advance);
            }
        } else {
            settle_run_escape(table, actions, v, bits, pair);
        }
        steps[v] = pair;
    }
    return steps;
}

// Static data, one array per code: a loop made for one code finds its pairs
// at a fixed address, which a 32-bit build can use without a register.
alignas(64) constexpr PairSteps kPairSteps0 = pair_steps(0);
alignas(64) constexpr PairSteps kPairSteps1 = pair_steps(1);
alignas(64) constexpr PairSteps kPairSteps2 = pair_steps(2);

template <int Code>
constexpr const CoefficientPair *pairs_of_code() {
    return Code == 0 ? kPairSteps0.data() : Code == 1 ? kPairSteps1.data() : kPairSteps2.data();
}

// Entries before the end of the band where a pair of the code can take its
// steps unchecked: the longest step of its pairs, which stores at most there.
// Most of a small band can then go unchecked, all but its last few entries in
// a code of short runs.
constexpr int32_t longest_advance(const PairSteps &steps) {
    int32_t longest = 0;
    for (const CoefficientPair &pair : steps) longest = pair.advance > longest ? pair.advance : longest;
    return longest;
}

template <int Code>
constexpr int32_t unchecked_margin() {
    return longest_advance(Code == 0 ? kPairSteps0 : Code == 1 ? kPairSteps1 : kPairSteps2);
}
static_assert(unchecked_margin<0>() <= 2 * kLongestPairRun && unchecked_margin<1>() <= 2 * kLongestPairRun &&
              unchecked_margin<2>() <= 2 * kLongestPairRun);

#define MORVEL_KERNELS_FILE "fielddecode/coefficients_kernels.inc"
#include "platform/kernels_per_set.inc"


// A symbol that no pair settles, taken with at least 32 bits held (a codeword
// and its extra bits are at most 32): the lookup or the search, then what it
// does. Where the band goes on, or `end` once it has ended.
[[gnu::noinline]] int16_t *exact_symbol(MarkedCache &c, const HuffmanDecodeTable &table,
                                        const SymbolAction *actions, int16_t *out, int16_t *end) {
    const uint32_t hit = lookup_codeword(table, c.top() >> 16);
    c.take(hit & 0xFF);
    const SymbolAction &act = actions[hit >> 8];
    if (act.kind == kValue) {
        *out = act.amount;
        return out + 1;
    }
    if (act.kind == kShortRun) return act.amount >= end - out ? end : out + act.amount;
    if (act.kind != kValueEscape && act.kind != kRunEscape) return end;
    const int32_t e = static_cast<int32_t>(c.top() >> (32 - act.extra_bits));
    c.take(act.extra_bits);
    if (act.kind == kValueEscape) {
        const int32_t sign = 1 << (act.extra_bits - 1);
        *out = static_cast<int16_t>(e < sign ? act.amount + e : e - sign - act.largest);
        return out + 1;
    }
    const int32_t run = (act.amount + e) & kLongestRun;
    if (run == 0 || run >= end - out) return end;
    return out + run;
}

// The pairs of code `Code` in coding mode `Mode`, from `out` on, at least 32
// bits held. Unchecked: while out is below end - unchecked_margin; checked:
// up to the end, where a pair whose first codeword ends the band takes that
// codeword alone. Returns where the band goes on (`end` once it has ended); on
// return the cache holds fewer than 32 bits only when the words stopped.
//
// On a 32-bit machine this is a function of its own, over its caller's copy
// of the reader's cache and words: the caller's frame, with the symbol path
// and its 64-bit values, stays out of the loop, where the time goes and no
// register is to spare. Elsewhere it is best inline.
#if UINTPTR_MAX > 0xFFFFFFFFu
#define MORVEL_PAIRS_LINKAGE [[gnu::always_inline]] inline
#else
#define MORVEL_PAIRS_LINKAGE [[gnu::noinline]]
#endif
template <int Code, bool Checked>
MORVEL_PAIRS_LINKAGE int16_t *decode_pairs(MarkedCache &cache, WordSource &words, const HuffmanDecodeTable &table,
                                           int16_t *out, int16_t *end) {
    constexpr const CoefficientPair *pairs = pairs_of_code<Code>();
    constexpr const SymbolAction *actions = kSymbolActions[coding_mode_of_code(Code)].data();
    int16_t *const stop = Checked ? end : end - unchecked_margin<Code>();
    MarkedCache c = cache;
    uint32_t index = c.top() >> (32 - kHuffmanLookupBits);
    while (out < stop) {
        const CoefficientPair &e = pairs[index];
        const uint32_t n = e.length;
        if (n == 0) [[unlikely]] {
            if (const uint32_t extra = static_cast<uint16_t>(e.value[1])) {
                // A run escape: the codeword, then the extra bits (at most
                // 11 and 16 of the 32 bits held).
                c.take(e.first_length);
                const uint32_t x = c.top() >> (32 - extra);
                c.take(extra);
                const int32_t run = static_cast<int32_t>((static_cast<uint32_t>(e.value[0]) + x) & kLongestRun);
                if (run == 0 || run >= end - out) {
                    out = end;
                    break;
                }
                out += run;
            } else {
                MarkedCache held = c;
                out = exact_symbol(held, table, actions, out, end);
                c = held;
            }
            if (c.short_of_a_word() && !refill(c, words)) break;
            index = c.top() >> (32 - kHuffmanLookupBits);
            continue;
        }
        if (Checked) {
            *out = e.value[0];
            if (e.first_advance >= end - out) {
                c.take(e.first_length);
                out = end;
                break;
            }
            out[e.first_advance] = e.value[1];
            index = c.take_pair<kHuffmanLookupBits>(n);
            out = e.advance >= end - out ? end : out + e.advance;
        } else {
            out[0] = e.value[0];
            out[e.first_advance] = e.value[1];
            out += e.advance;
            index = c.take_pair<kHuffmanLookupBits>(n);
        }
        // The refill leaves the index bits as they are: a pair leaves at
        // least 21 bits.
        if (c.short_of_a_word() && !refill(c, words)) break;
    }
    cache = c;
    return out;
}

// The symbols of a band at the reader. While the words have not stopped, the
// pairs of the code, over the reader's cache and words held in locals; then,
// or for a table of another code or mode, symbol by symbol through the
// reader's own operations.
template <int Code>
void decode_symbols(BitReader &reader, const HuffmanDecodeTable &table, int32_t coding_mode, int16_t *out,
                    int16_t *end) {
    const SymbolAction *actions = kSymbolActions[coding_mode].data();
    while (out < end) {
        reader_refill(reader);
        if constexpr (Code >= 0) {
            if (!reader.cache.short_of_a_word()) {
                MarkedCache k = reader.cache;
                WordSource words = reader.source;
                if (end - out > unchecked_margin<Code>()) out = decode_pairs<Code, false>(k, words, table, out, end);
                if (out < end && !k.short_of_a_word()) out = decode_pairs<Code, true>(k, words, table, out, end);
                reader.cache = k;
                reader.source = words;
                if (out >= end) break;
                // The words have stopped.
            }
        }
        const SymbolAction &act = actions[decode_symbol(reader, table)];
        if (act.kind == kValue) {
            *out++ = act.amount;
        } else if (act.kind == kShortRun) {
            if (act.amount >= end - out) break;
            out += act.amount;
        } else if (act.kind == kValueEscape) {
            const int32_t e = static_cast<int32_t>(read_bits(reader, act.extra_bits));
            const int32_t sign = 1 << (act.extra_bits - 1);
            const int32_t v = e < sign ? act.amount + e : e - sign - act.largest;
            *out++ = static_cast<int16_t>(v);
        } else if (act.kind == kRunEscape) {
            const int32_t e = static_cast<int32_t>(read_bits(reader, act.extra_bits));
            const int32_t run = (act.amount + e) & kLongestRun;
            if (run == 0 || run >= end - out) break;
            out += run;
        } else {
            break;
        }
    }
}

}  // namespace

CoefficientsKernels coefficients_kernels_for(SimdLevel level) {
    return level == SimdLevel::kAvx2 ? avx2::kKernels : sse2::kKernels;
}

void decode_band_coefficients(BitReader &reader, const HuffmanDecodeTable &table, int32_t coding_mode,
                              int16_t *coefficients, int32_t count) {
    if (count <= 0) return;
    // Runs only move the index.
    coefficients_kernels().zero(coefficients, count);
    if (coding_mode != 0 && coding_mode != 1) return;
    int16_t *const end = coefficients + count;
    if (table.code == 0 && coding_mode == 0) {
        decode_symbols<0>(reader, table, coding_mode, coefficients, end);
    } else if (table.code == 1 && coding_mode == 1) {
        decode_symbols<1>(reader, table, coding_mode, coefficients, end);
    } else if (table.code == 2 && coding_mode == 1) {
        decode_symbols<2>(reader, table, coding_mode, coefficients, end);
    } else {
        decode_symbols<-1>(reader, table, coding_mode, coefficients, end);
    }
}

}  // namespace morvel
