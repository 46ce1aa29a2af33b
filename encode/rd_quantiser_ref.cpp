// The plain decisions: the step and the marks value by value, and the whole
// chain of decisions from the band's start as one loop.
#include "encode/rd_quantiser_kernels.h"

namespace morvel::encode {

namespace {

// The flag tests the rounded value, not the stepped one, so a value one past kTabulatedValues
// still reports true when its step brings it back into the table's range.
bool step_values_ref(const BandScan &scan, int table, float weight, int16_t *v) {
    const int32_t *looked_up = value_bits_table(table) + kTabulatedValues;
    bool beyond = false;
    for (size_t i = 0; i < scan.nonzero(); ++i) {
        beyond |= std::abs(scan.value[i]) > kTabulatedValues;
        v[i] = stepped_value(table, looked_up, scan.value[i], scan.magnitude[i], weight);
    }
    return beyond;
}

void mark_drops_ref(const BandScan &scan, const int16_t *v, int table, float weight, bool end_of_band,
                    uint64_t *marks) {
    const RunCoster &runs = run_coster(table);
    const int32_t *looked_up = value_bits_table(table) + kTabulatedValues;
    // The words may still hold an earlier band's bits, and the loop below only sets bits. Rounding
    // up gives 65 values two words.
    for (size_t k = 0; k < (scan.nonzero() + 63) / 64; ++k) marks[k] = 0;
    for (size_t i = 0; i < scan.nonzero(); ++i)
        if (marked_drop(scan, v, i, runs, looked_up, weight, end_of_band)) marks[i / 64] |= uint64_t{1} << (i % 64);
}

}  // namespace

RdQuantiserKernels rd_quantiser_kernels_ref() {
    return {step_values_ref, mark_drops_ref};
}

RdBand rd_quantise_band_ref(const BandScan &scan, double lambda, int table, bool end_of_band, std::vector<int16_t> &v) {
    RdBand out;
    out.energy = scan.energy;
    const size_t n = scan.nonzero();
    v.resize(n);
    const float weight = static_cast<float>(lambda);
    step_values_ref(scan, table, weight, v.data());
    end_of_band = end_of_band && table_mode(table) == 1;
    const int32_t *looked_up = value_bits_table(table) + kTabulatedValues;
    const RunCoster &runs = run_coster(table);
    // An empty scan makes the whole band one run, which skips the loop and is costed at the end.
    int32_t left = n > 0 ? scan.position[0] : scan.count;  // zeros since the last value kept
    // Starting from a band of zeros, each value kept swaps its u * u for its own squared error,
    // and a dropped one changes nothing: u = 2.4 kept as 2 adds 0.16 - 5.76 = -5.6.
    double distortion = out.energy;
    int64_t bits = 0;
    for (size_t i = 0; i < n; ++i) {
        const int32_t value = v[i];
        const int32_t value_cost = bits_in(table, looked_up, value);
        // Here codable stays false, distortion and bits stay 0, and v is only partly decided.
        if (value_cost == kNoCoding) return out;
        const bool last = i + 1 == n;
        const int32_t right = (last ? scan.count : scan.position[i + 1]) - scan.position[i] - 1;
        const float u = scan.magnitude[i];
        const bool drop =
            (value == 1 || value == -1) && drops_one(runs, value_cost, left, right, last, end_of_band, u, weight);
        // (In double: the two squares of a large magnitude nearly cancel.)
        const double e = static_cast<double>(u) - std::abs(value);
        v[i] = static_cast<int16_t>(drop ? 0 : value);
        distortion += drop ? 0.0 : e * e - static_cast<double>(u) * u;
        bits += drop ? 0 : runs.cost(left) + value_cost;
        // A dropped value becomes a zero joining both runs: left 2 and right 3 give 6, which the
        // next value is weighed against.
        left = drop ? left + 1 + right : right;
    }
    out.codable = true;
    out.distortion = distortion;
    // Each kept value paid only for the run before it, so the run ending the band is added here.
    out.bits = bits + run_bits(runs, left, true, end_of_band);
    return out;
}

}  // namespace morvel::encode
