// The plain coefficient decoder: the reference for the table-driven one; and
// the plain zeroing of a band.
#include <algorithm>

#include "fielddecode/bit_reader.h"
#include "fielddecode/coefficients.h"
#include "fielddecode/coefficients_kernels.h"
#include "fielddecode/huffman.h"

namespace morvel {
namespace {

// The class of an escape symbol and the largest amount of the class before
// it, or null when the symbol is no escape of these classes.
const EscapeClass *find_escape(const EscapeClass *classes, int32_t count, int32_t symbol, int32_t first_before,
                               int32_t &before) {
    // Each class covers the amounts just above the class before it, so the walk carries the
    // previous class's largest along and leaves it in `before` on a match. After a miss `before`
    // holds the last class's largest, which the caller's next search overwrites.
    before = first_before;
    for (int32_t k = 0; k < count; ++k) {
        if (classes[k].symbol == symbol) return &classes[k];
        before = classes[k].largest;
    }
    return nullptr;
}

void zero_coefficients_ref(int16_t *coefficients, int32_t count) {
    for (int32_t k = 0; k < count; ++k) coefficients[k] = 0;
}

}  // namespace

CoefficientsKernels coefficients_kernels_ref() {
    return {zero_coefficients_ref};
}

void decode_band_coefficients_ref(BitReader &reader, const HuffmanDecodeTable &table, int32_t coding_mode,
                                  int16_t *coefficients, int32_t count) {
    int32_t i = 0;
    if (coding_mode == 0 || coding_mode == 1) {
        const CodingAlphabet &a = kCodingAlphabets[coding_mode];
        while (i < count) {
            const int32_t s = decode_symbol_reference(reader, table);
            const int32_t value = s - a.value_offset;
            const int32_t short_run = s - a.run_offset;
            int32_t before = 0;
            // The symbol equal to value_offset would mean a value of 0, so it is left to the tests
            // below.
            if (value != 0 && value >= -a.largest_direct_value && value <= a.largest_direct_value) {
                coefficients[i++] = static_cast<int16_t>(value);
            } else if (short_run >= 1 && short_run <= a.longest_short_run) {
                // A short run may reach past the band: with count 10, i 8 and a run of 5, entries
                // 8 and 9 are zeroed and i becomes 13, which ends the loop.
                std::fill(coefficients + i, coefficients + std::min(i + short_run, count), int16_t{0});
                i += short_run;
            } else if (const EscapeClass *c =
                           find_escape(a.value_escapes, a.value_escape_count, s, a.largest_direct_value, before)) {
                const int32_t e = static_cast<int32_t>(read_bits(reader, c->extra_bits));
                const int32_t sign = 1 << (c->extra_bits - 1);
                // The lower half of e counts up from before + 1, the upper half up from -largest.
                // With before 10, largest 14 and 3 extra bits, sign is 4: e 0 to 3 gives 11 to 14,
                // e 4 to 7 gives -14 to -11.
                const int32_t v = e < sign ? before + 1 + e : -(c->largest - (e - sign));
                coefficients[i++] = static_cast<int16_t>(v);
            } else if (const EscapeClass *c =
                           find_escape(a.run_escapes, a.run_escape_count, s, a.longest_short_run, before)) {
                const int32_t e = static_cast<int32_t>(read_bits(reader, c->extra_bits));
                const int32_t run = (before + 1 + e) & kLongestRun;
                // The extra bits are already consumed here, so the reader stands past the whole
                // escape even when its run ends the band. A run that exactly fills the band is
                // accepted.
                if (run == 0 || i + run > count) break;
                std::fill(coefficients + i, coefficients + i + run, int16_t{0});
                i += run;
            } else {
                break;  // end of band
            }
        }
    }
    // Zeroes the whole band for another mode. The test matters because a short run can leave i
    // above count, which would give std::fill a reversed range.
    if (i < count) std::fill(coefficients + i, coefficients + count, int16_t{0});
}

}  // namespace morvel
