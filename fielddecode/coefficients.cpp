// Coefficient decoding, table-driven: every symbol of a mode maps to what it
// does through a table derived from the mode's alphabet, short codewords
// straight from the look-ahead to their values and index steps, two at a
// time, the reader runs in a cursor, and the band is zeroed first so that
// runs only move the index.
#include "fielddecode/coefficients.h"

#include <emmintrin.h>

#include <array>

#include "fielddecode/bit_reader.h"
#include "fielddecode/huffman.h"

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

// One half of a pair: the codeword that `known` bits (their value `prefix`)
// begin with, when they settle it and it is a direct value, a short run, or
// a run escape whose extra bits they also hold (a run escape that reaches
// past the band ends it, as a short run does). False for anything else.
bool settle_half(const HuffmanDecodeTable &table, const SymbolAction *actions, uint32_t prefix, int32_t known,
                 int16_t &value, uint8_t &advance, uint8_t &length) {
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
    if (run == 0 || run > 255) return false;
    value = 0;
    advance = static_cast<uint8_t>(run);
    length = static_cast<uint8_t>(lo.length + act.extra_bits);
    return true;
}

// Fills the band's entries with zeros, so that runs only move the index. Our
// own vector stores: the C runtime's memset of the DLL's hosts can be slow.
void zero_coefficients(int16_t *coefficients, int32_t count) {
    int32_t k = 0;
    for (; k + 8 <= count; k += 8) _mm_storeu_si128(reinterpret_cast<__m128i *>(coefficients + k), _mm_setzero_si128());
    for (; k < count; ++k) coefficients[k] = 0;
}


// The cache as the pairs shift it: one 64-bit register, or on a 32-bit
// machine two words, each shifted by less than 32.
#if UINTPTR_MAX > 0xFFFFFFFFu
struct PairCache {
    uint64_t cache;
    explicit PairCache(uint64_t c) : cache(c) {}
    uint32_t top() const { return static_cast<uint32_t>(cache >> 32); }
    void take(int32_t n) { cache <<= n; }
    uint64_t value() const { return cache; }
};
#else
struct PairCache {
    uint32_t hi, lo;
    explicit PairCache(uint64_t c) : hi(static_cast<uint32_t>(c >> 32)), lo(static_cast<uint32_t>(c)) {}
    uint32_t top() const { return hi; }
    // n from 1 to kHuffmanLookupBits.
    void take(int32_t n) {
        hi = hi << n | lo >> (32 - n);
        lo <<= n;
    }
    uint64_t value() const { return static_cast<uint64_t>(hi) << 32 | lo; }
};
#endif

}  // namespace

void build_coefficient_steps(HuffmanDecodeTable &table, int32_t coding_mode) {
    const SymbolAction *actions = kSymbolActions[coding_mode].data();
    constexpr int32_t bits = kHuffmanLookupBits;
    for (uint32_t v = 0; v < (1u << bits); ++v) {
        CoefficientPair pair{{0, 0}, {0, 0}, 0, 0};
        uint8_t first = 0, second = 0;
        if (settle_half(table, actions, v, bits, pair.value[0], pair.advance[0], first)) {
            pair.first_length = pair.length = first;
            const int32_t known = bits - first;
            if (settle_half(table, actions, v & ((1u << known) - 1), known, pair.value[1], pair.advance[1], second))
                pair.length = static_cast<uint8_t>(first + second);
        }
        table.pairs[v] = pair;
    }
    table.steps_mode = static_cast<int16_t>(coding_mode);
}

namespace {

// The symbols of a band through the cursor, which the caller holds. On a
// 32-bit machine this is a function of its own: the cursor's 64-bit cache
// then lives in the caller's frame, and the loop, where the time goes, needs
// no stack realigned for it, which would take a register the loop lacks.
// Elsewhere the cursor is best kept in registers, inline.
#if UINTPTR_MAX > 0xFFFFFFFFu
#define MORVEL_SYMBOLS_LINKAGE [[gnu::always_inline]] inline
#else
#define MORVEL_SYMBOLS_LINKAGE [[gnu::noinline]]
#endif
MORVEL_SYMBOLS_LINKAGE void decode_symbols(BitCursor &c, const HuffmanDecodeTable &table, int32_t coding_mode,
                                      int16_t *coefficients, int32_t count) {
    const SymbolAction *actions = kSymbolActions[coding_mode].data();
    const CoefficientPair *pairs = table.steps_mode == coding_mode ? table.pairs : nullptr;
    int32_t i = 0;
    while (i < count) {
        cursor_refill(c);
        // Until the cursor stops, whatever it holds may be consumed: pairs
        // are taken while the bits of a whole lookup are there. A pair whose
        // first codeword ends the band takes that codeword alone.
        if (pairs != nullptr && !c.stopped) {
            // Until the cursor stops every bit it holds may be consumed
            // (readable = cache_bits); in locals, which a 32-bit build can
            // keep in registers. A pair whose first codeword ends the band
            // takes that codeword alone.
            PairCache cache(c.cache);
            int32_t bits = c.cache_bits;
            int32_t k = i;
            bool settled = true;
            while (bits >= kHuffmanLookupBits) {
                const CoefficientPair &e = pairs[cache.top() >> (32 - kHuffmanLookupBits)];
                if (e.length == 0) {
                    settled = false;
                    break;
                }
                coefficients[k] = e.value[0];
                k += e.advance[0];
                const int32_t n = k >= count ? e.first_length : e.length;
                cache.take(n);
                bits -= n;
                if (k >= count) break;
                coefficients[k] = e.value[1];
                k += e.advance[1];
                if (k >= count) break;
            }
            c.cache = cache.value();
            c.cache_bits = c.readable = bits;
            i = k;
            if (settled || i >= count) continue;
            cursor_refill(c);
        }
        const SymbolAction &act = actions[cursor_decode_symbol(c, table)];
        if (act.kind == kValue) {
            coefficients[i++] = act.amount;
        } else if (act.kind == kShortRun) {
            i += act.amount;  // past the end only ends the loop
        } else if (act.kind == kValueEscape) {
            const int32_t e = static_cast<int32_t>(cursor_read(c, act.extra_bits));
            const int32_t sign = 1 << (act.extra_bits - 1);
            const int32_t v = e < sign ? act.amount + e : e - sign - act.largest;
            coefficients[i++] = static_cast<int16_t>(v);
        } else if (act.kind == kRunEscape) {
            const int32_t e = static_cast<int32_t>(cursor_read(c, act.extra_bits));
            const int32_t run = (act.amount + e) & kLongestRun;
            if (run == 0 || run > count - i) break;
            i += run;
        } else {
            break;
        }
    }
}

}  // namespace

void decode_band_coefficients(BitReader &reader, const HuffmanDecodeTable &table, int32_t coding_mode,
                              int16_t *coefficients, int32_t count) {
    if (count <= 0) return;
    zero_coefficients(coefficients, count);
    if (coding_mode != 0 && coding_mode != 1) return;
    BitCursor c = cursor_open(reader);
    decode_symbols(c, table, coding_mode, coefficients, count);
    cursor_close(c, reader);
}

}  // namespace morvel
