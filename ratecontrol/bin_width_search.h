// The per-picture step of the rate control behind bw_compute: change tests,
// correction factor, the search for the bin widths that meet the target rate,
// the output record and the hold.
#pragma once

#include <cstdint>

#include "morvel.h"
#include "ratecontrol/dumps.h"
#include "ratecontrol/rate_model.h"

namespace morvel {

// Candidate bin widths at t (0: the lower limits, 1: the upper limits,
// geometric in between); a band whose width is not below its clip width is
// dropped (0).
void candidate_widths(const RateModel &model, float t, float widths[BAND_COUNT]);

// The picture's estimated rate with these widths, in the unit of
// target_rate. Dropped and empty bands contribute nothing.
float estimate_rate(const RateModel &model, const float widths[BAND_COUNT]);

enum class SearchStop {
    upper_limits,        // even t = 1 does not bring the rate below the window
    lower_limits,        // even t = 0 keeps the rate within or below it
    in_window,           // a bisection step landed in the window
    interval_exhausted,  // t_mid no longer moves off the ends
};

struct SearchOutcome {
    float t;        // where the search ended
    float rate;     // the estimate there
    int32_t steps;  // bisection steps taken
    SearchStop stop;
};

// Searches t for the model's current log amplitudes and rate factor and
// leaves the widths at the final t in widths.
SearchOutcome search_bin_widths(const RateModel &model, float widths[BAND_COUNT], const DumpSink &dumps);

// bw_compute: one picture's statistics in, the next picture's bin widths
// out. Returns the hold result (0, -1, or the hold count 7 down to 0).
int32_t compute_bin_widths(RateModel &model, const BandStatistics &in, BinWidthResult &out, const DumpSink &dumps);

// For a coder that runs a loop of its own on the model after bw_compute's
// step (the change test, the factor), asking it only for estimates.

// The model's log amplitudes from each band's sum of squared coefficients
// (in the coefficients' own unit) instead of the statistics' whole units:
// the statistics are truncated, so that a band of a few units jumps from one
// picture to the next while its rate hardly moves. Each is at least half a
// unit, as bw_compute counts a band of statistic 0.
void set_band_amplitudes(RateModel &model, const double energy[BAND_COUNT]);

// The estimate for widths in bw_compute's output unit (1/256, 0 drops the
// band) with the model's correction factor divided back out: the rate the
// curves alone give the amplitudes, for a loop that keeps its own correction.
double uncorrected_rate(const RateModel &model, const uint16_t bin_width[BAND_COUNT]);

}  // namespace morvel
