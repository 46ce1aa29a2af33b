// The quantiser's pass over a band: each coefficient's magnitude in bin
// widths, rounded, and the values that come out nonzero, which is what the
// rate-distortion decisions and the band coder work on (most of a band is
// zeros).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace morvel::encode {

// The arrays hold the nonzero values in their first nonzero() entries (and
// keep their room from one band to the next).
struct BandScan {
    int32_t count = 0;               // coefficients of the band
    std::vector<int32_t> position;   // of each nonzero value, ascending
    std::vector<int16_t> value;      // the rounded value, with the coefficient's sign
    std::vector<float> magnitude;    // |coefficient| / bin width
    double energy = 0.0;             // the sum of every squared magnitude: a band of zeros' error
    size_t kept = 0;

    size_t nonzero() const { return kept; }
};

// Scans `count` coefficients at bin width width_q8 (1/256 units; 0 scans a
// band of zeros): magnitude m = |c| * (256 / width_q8), value the integer
// part of m + rounding, at most 32767, with the sign of c; the energy summed
// in double precision in eight partial sums (coefficient k in sum k mod 8)
// that are then added in pairs. With the processor's kernels
// (encode/quantiser_kernels.h).
void scan_band(const float *coefficients, int32_t count, uint16_t width_q8, float rounding, BandScan &out);

}  // namespace morvel::encode
