// Coefficient decoding, table-driven: every symbol of a mode maps to what it
// does through a table derived from the mode's alphabet, short codewords
// straight from the look-ahead to the value and the index step, the reader
// runs in a cursor, and the band is zeroed first so that runs only move the
// index.
#include "fielddecode/coefficients.h"

#include <array>
#include <cstring>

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

}  // namespace

void build_coefficient_steps(HuffmanDecodeTable &table, int32_t coding_mode) {
    const SymbolAction *actions = kSymbolActions[coding_mode].data();
    for (uint32_t v = 0; v < (1u << kHuffmanLookupBits); ++v) {
        const uint32_t hit = table.lookup[v];
        const SymbolAction &act = actions[hit >> 8];
        CoefficientStep step{0, 0, 0};
        if ((hit & 0xFF) != 0 && act.kind == kValue) step = {act.amount, 1, static_cast<uint8_t>(hit & 0xFF)};
        if ((hit & 0xFF) != 0 && act.kind == kShortRun)
            step = {0, static_cast<uint8_t>(act.amount), static_cast<uint8_t>(hit & 0xFF)};
        table.steps[v] = step;
    }
    table.steps_mode = static_cast<int16_t>(coding_mode);
}

void decode_band_coefficients(BitReader &reader, const HuffmanDecodeTable &table, int32_t coding_mode,
                              int16_t *coefficients, int32_t count) {
    if (count <= 0) return;
    std::memset(coefficients, 0, static_cast<size_t>(count) * sizeof *coefficients);
    if (coding_mode != 0 && coding_mode != 1) return;
    const SymbolAction *actions = kSymbolActions[coding_mode].data();
    BitCursor c = cursor_open(reader);
    // Short codewords of direct values and short runs (nearly every symbol)
    // through the steps, two to a refill; the rest through the actions.
    const CoefficientStep *steps = table.steps_mode == coding_mode ? table.steps : nullptr;
    int32_t i = 0;
    while (i < count) {
        cursor_refill(c);
        if (steps != nullptr) {
            CoefficientStep st = steps[cursor_peek16(c) >> kHuffmanLookupShift];
            if (st.length != 0) {
                cursor_skip(c, st.length);
                coefficients[i] = st.value;
                i += st.advance;
                if (i >= count) break;
                st = steps[cursor_peek16(c) >> kHuffmanLookupShift];
                if (st.length != 0) {
                    cursor_skip(c, st.length);
                    coefficients[i] = st.value;
                    i += st.advance;
                    continue;
                }
                cursor_refill(c);
            }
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
    cursor_close(c, reader);
}

}  // namespace morvel
