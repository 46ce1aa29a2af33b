// The rate-distortion decisions of one band: its coding mode, and for a code
// table the values that cost the least squared error plus lambda times their
// bits, on the real code lengths of the table's coding mode.
#pragma once

#include <cstdint>
#include <vector>

#include "encode/band_coder.h"
#include "encode/quantiser.h"

namespace morvel::encode {

// The room the decisions work in, kept by its owner from one band to the
// next: what it holds between calls means nothing.
struct RdScratch {
    std::vector<int16_t> stepped;  // the values as they step
    std::vector<uint64_t> marks;   // a bit for each value, set where a value of 1 drops
    BandScan kept;                 // the values kept, as a scan of their own
};

struct RdBand {
    bool codable = false;   // false when the mode cannot carry a value of the band
    double distortion = 0;  // sum of squared errors, in bin widths
    double energy = 0;      // the same for a band of zeros
    int64_t bits = 0;       // the symbols' bits (header and padding not counted)
    double cost(double lambda) const { return distortion + lambda * static_cast<double>(bits); }
};

// From the scan's rounded values (scan.value[i] at scan.position[i]), the
// values for code table `table` (0 to 2), one for each entry of the scan, 0
// where a value is dropped: each value of magnitude 2 or more steps one
// toward zero where the bits it saves outweigh the error it adds, then, from
// the band's start, each value of magnitude 1 becomes 0 where the zero run it
// merges with its neighbours pays for the error.
// With the processor's kernels (encode/rd_quantiser_kernels.h).
RdBand rd_quantise_band(const BandScan &scan, double lambda, int table, bool end_of_band, RdScratch &scratch,
                        std::vector<int16_t> &values);

// A band's values that the decisions keep: every coefficient is zero but
// those at position[i] (ascending), which hold value[i] (nonzero), for i below
// count. The arrays keep their room from one band to the next.
struct KeptValues {
    std::vector<int32_t> position;
    std::vector<int16_t> value;
    size_t count = 0;
};

// The values rd_quantise_band decides, without their error and bits: those
// kept, with their positions, into `kept`. False when the mode cannot carry a
// value.
bool rd_quantise_values(const BandScan &scan, double lambda, int table, bool end_of_band, RdScratch &scratch,
                        KeptValues &kept);

// rd_quantise_band as a plain chain: each value stepped, then from the band's
// start each value of 1 weighed against the zero run it merges, the error and
// bits summed as it goes. What the kernels, their marks and the chain that
// follows them must give.
RdBand rd_quantise_band_ref(const BandScan &scan, double lambda, int table, bool end_of_band,
                            std::vector<int16_t> &values);

// The values of 1 that rd_quantise_band kept in `values`, weighed again
// against the runs the band now has (each was weighed against its right-hand
// neighbour before that one's own decision).
RdBand rd_quantise_band_again(const BandScan &scan, double lambda, int table, bool end_of_band, RdScratch &scratch,
                              std::vector<int16_t> &values);

// Its first step alone: the values of magnitude 2 or more stepped, with the
// error and bits of the result, so that a coder can compare the modes at it.
RdBand rd_step_values(const BandScan &scan, double lambda, int table, bool end_of_band, std::vector<int16_t> &values);

// What a band's decisions weigh.
struct DecisionSettings {
    double lambda = 0.0;  // the error one bit may buy, in squared bin widths; above 0
    int effort = 1;       // as EncoderSettings::effort
    ModeChoice modes = ModeChoice::kCheaper;
    bool end_of_band = true;
};

// The room of a band's decisions, kept by its owner from one band to the
// next; the choices point into it.
struct DecisionScratch {
    std::vector<int16_t> values[2];  // by mode
    KeptValues kept;
    RdScratch rd;
};

// The coding mode of a band and its values, as the coder's choices (the
// first to be coded first, the other its fallback): at effort 1 the mode
// whose bits for the rounded values are the fewer (the error is the same)
// with the values the decisions keep; at effort 2 the mode whose error plus
// lambda times its bits is the least once the values of 2 or more have
// stepped, quantised whole, its values of 1 weighed again against the band's
// runs, and the band written absent where its zeros cost less. Returns how
// many choices there are (1 or 2); a band that no mode can carry is one
// choice of zeros.
int choose_band_coding(const BandScan &scan, int component, const DecisionSettings &settings, DecisionScratch &scratch,
                       BandCoderScratch &coder, BandChoice choices[2]);

}  // namespace morvel::encode
