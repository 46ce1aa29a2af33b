// Rate-distortion-optimised quantisation of one band for one code table: the
// values that cost the least squared error plus lambda times their bits, on
// the real code lengths of the table's coding mode.
#pragma once

#include <cstdint>
#include <vector>

namespace morvel::encode {

struct RdBand {
    bool codable = false;  // false when the mode cannot carry a value of the band
    double distortion = 0;  // sum of squared errors, in bin widths
    double energy = 0;      // the same for a band of zeros
    int64_t bits = 0;       // the symbols' bits (header and padding not counted)
    double cost(double lambda) const { return distortion + lambda * static_cast<double>(bits); }
};

// Quantises `count` coefficients at bin width width_q8 (1/256 units, not 0)
// for code table `table` (0 to 2): each magnitude, in bin widths, rounded up
// from `rounding`; then each value of magnitude 2 or more steps one toward
// zero where the bits it saves outweigh the error it adds, and, from the
// band's start, each value of magnitude 1 becomes 0 where the zero run it
// merges with its neighbours pays for the error.
RdBand rd_quantise_band(const float *coefficients, int32_t count, uint16_t width_q8, double rounding, double lambda,
                        int table, bool end_of_band, std::vector<int16_t> &q);

// The bits of the symbols that code q in the table's mode: runs coded the
// cheapest way, the last one as the band coder ends a band.
int64_t band_data_bits(const int16_t *q, int32_t count, int table, bool end_of_band);

}  // namespace morvel::encode
