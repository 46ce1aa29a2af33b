// The two coding modes' symbol alphabets: direct values, short runs, the
// escape classes with their extra bits, and the end of band, as the band
// coefficients are decoded and coded.
#pragma once

#include <cstdint>

namespace morvel {

// One escape: its symbol, the extra bits after the codeword, and the largest
// run or magnitude it codes. Its smallest is one more than the largest of the
// entry before it.
struct EscapeClass {
    uint8_t symbol;
    uint8_t extra_bits;
    int32_t largest;
};

// A coding mode's symbols. Direct values v (1 <= |v| <= largest_direct_value)
// are the symbols v + value_offset, short runs r (1 <= r <= longest_short_run)
// the symbols r + run_offset. A value escape's extra bits hold a sign (the top
// bit) and the distance from the class's smallest magnitude, or for negative
// values from its largest; a run escape's hold the distance from its shortest
// run. Every other symbol ends the band.
struct CodingAlphabet {
    int32_t value_offset;
    int32_t largest_direct_value;
    int32_t run_offset;
    int32_t longest_short_run;
    const EscapeClass *value_escapes;
    int32_t value_escape_count;
    const EscapeClass *run_escapes;
    int32_t run_escape_count;
};

inline constexpr EscapeClass kMode0ValueEscapes[] = {{0, 8, 251}, {1, 12, 2299}, {128, 16, 35067}};
inline constexpr EscapeClass kMode0RunEscapes[] = {{2, 4, 20}, {3, 8, 276}, {4, 12, 4372}};
inline constexpr EscapeClass kMode1ValueEscapes[] = {{255, 10, 544}, {254, 14, 8736}};
inline constexpr EscapeClass kMode1RunEscapes[] = {
    {250, 1, 61},  {249, 2, 65},  {248, 3, 73},   {247, 4, 89},    {246, 5, 121},    {245, 6, 185},
    {244, 7, 313}, {243, 8, 569}, {242, 9, 1081}, {241, 10, 2105}, {240, 14, 18489}, {239, 16, 84025},
};

// Mode 0 codes every byte: values to +-123 and runs to 4 directly, no end of
// band. Mode 1 codes values to +-32 and runs to 59 directly.
inline constexpr CodingAlphabet kCodingAlphabets[2] = {
    {128, 123, 251, 4, kMode0ValueEscapes, 3, kMode0RunEscapes, 3},
    {32, 32, 64, 59, kMode1ValueEscapes, 2, kMode1RunEscapes, 12},
};

// The end-of-band symbol that the mode-1 tables code.
inline constexpr uint8_t kMode1EndOfBand = 253;
// Runs are formed modulo 65536; a run of 0 ends the band.
inline constexpr int32_t kLongestRun = 65535;

// Each class continues where the one before ends.
constexpr bool escapes_continue(const EscapeClass *classes, int32_t count, int32_t before, bool signed_values) {
    for (int32_t k = 0; k < count; ++k) {
        const int32_t span = 1 << (classes[k].extra_bits - (signed_values ? 1 : 0));
        if (classes[k].largest != before + span) return false;
        before = classes[k].largest;
    }
    return true;
}
static_assert(escapes_continue(kMode0ValueEscapes, 3, 123, true));
static_assert(escapes_continue(kMode0RunEscapes, 3, 4, false));
static_assert(escapes_continue(kMode1ValueEscapes, 2, 32, true));
static_assert(escapes_continue(kMode1RunEscapes, 12, 59, false));

}  // namespace morvel
