// Rate-distortion-optimised quantisation.
#include "encode/rd_quantiser.h"

#include <algorithm>
#include <cmath>

#include "encode/code_lengths.h"

namespace morvel::encode {

namespace {

// Bits of the run of r zeros in front of a value, or ending the band.
int32_t run_bits(const RunCoster &runs, int32_t r, bool last, bool end_of_band) {
    if (r == 0) return 0;
    return last ? runs.trailing_cost(r, end_of_band) : runs.cost(r);
}

}  // namespace

int64_t band_data_bits(const int16_t *q, int32_t count, int table, bool end_of_band) {
    const RunCoster &runs = run_coster(table);
    int64_t bits = 0;
    int32_t run = 0;
    for (int32_t k = 0; k < count; ++k) {
        if (q[k] == 0) {
            ++run;
            continue;
        }
        bits += run_bits(runs, run, false, end_of_band) + value_bits(table, q[k]);
        run = 0;
    }
    return bits + run_bits(runs, run, true, end_of_band);
}

RdBand rd_quantise_band(const float *c, int32_t count, uint16_t width_q8, double rounding, double lambda, int table,
                        bool end_of_band, std::vector<int16_t> &q) {
    RdBand out;
    q.assign(static_cast<size_t>(count), 0);
    const float inverse = 256.0f / static_cast<float>(width_q8);
    const float round = static_cast<float>(rounding);
    std::vector<int32_t> nonzero;
    std::vector<float> magnitude;
    for (int32_t k = 0; k < count; ++k) {
        const float u = std::fabs(c[k] * inverse);
        out.energy += static_cast<double>(u) * u;
        const float m0 = std::min(std::floor(u + round), 32767.0f);
        if (m0 < 1.0f) continue;
        int32_t m = static_cast<int32_t>(m0);
        const int32_t sign = c[k] < 0.0f ? -1 : 1;
        if (m >= 2) {
            const double e0 = u - m, e1 = u - (m - 1);
            const int32_t b0 = value_bits(table, sign * m), b1 = value_bits(table, sign * (m - 1));
            if (b1 == kNoCoding) return out;
            if (e1 * e1 + lambda * b1 < e0 * e0 + lambda * b0) m -= 1;
        } else if (value_bits(table, sign) == kNoCoding) {
            return out;
        }
        q[k] = static_cast<int16_t>(sign * m);
        nonzero.push_back(k);
        magnitude.push_back(u);
    }
    // Values of 1 against the merged zero run, from the band's start.
    const RunCoster &runs = run_coster(table);
    int32_t left = 0;  // zeros since the last value kept
    for (size_t i = 0; i < nonzero.size(); ++i) {
        const int32_t k = nonzero[i];
        const bool last = i + 1 == nonzero.size();
        const int32_t right = (last ? count : nonzero[i + 1]) - k - 1;
        if (q[k] == 1 || q[k] == -1) {
            const float u = magnitude[i];
            const int32_t kept = runs.cost(left) + value_bits(table, q[k]) + run_bits(runs, right, last, end_of_band);
            const int32_t merged = run_bits(runs, left + 1 + right, last, end_of_band);
            const double gain = 2.0 * u - 1.0;  // error added by the zero
            if (gain + lambda * (merged - kept) < 0.0) {
                q[k] = 0;
                left += 1 + right;
                continue;
            }
        }
        left = right;
    }
    out.codable = true;
    out.distortion = out.energy;
    for (size_t i = 0; i < nonzero.size(); ++i) {
        const int32_t m = std::abs(q[nonzero[i]]);
        const double u = magnitude[i];
        if (m != 0) out.distortion += (u - m) * (u - m) - u * u;
    }
    out.bits = band_data_bits(q.data(), count, table, end_of_band);
    return out;
}

}  // namespace morvel::encode
