// The wavelet: the CDF 9/7 synthesis taps, the mirroring at a line's ends,
// and the longest line a picture gives. The decoder's synthesis runs these
// taps; the encoder's analysis is derived from them.
#pragma once

#include <cstdint>

#include "format/geometry.h"

namespace morvel {

// Longest synthesis line (a row of the widest or a column of the tallest
// picture).
inline constexpr int kMaxSynthesisLine = kMaxWidth > kMaxHeight ? kMaxWidth : kMaxHeight;

// Synthesis taps by distance from the output sample. Even outputs are the
// low-pass phase, odd outputs the high-pass phase.
inline constexpr float kEvenTaps[4] = {1.115086f, -0.533728f, -0.057544f, 0.033728f};
inline constexpr float kOddTaps[5] = {1.205898f, 0.591272f, -0.156446f, -0.091272f, 0.053498f};

// The sample of a line of n >= 2 samples that position m stands for after
// mirroring about the first and the last sample (without repeating them), as
// often as it takes: the mirrored line has period 2(n - 1).
constexpr int32_t mirror_position(int32_t m, int32_t n) {
    const int32_t period = 2 * (n - 1);
    int32_t r = m % period;
    if (r < 0) r += period;
    return r < n ? r : period - r;
}

}  // namespace morvel
