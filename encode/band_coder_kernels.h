// The band coder's kernels: the bits of a band's values in two code tables
// (the mode choice) and the compaction of its nonzero values, for each
// instruction set and as the plain references (platform/kernels.h says how
// the stages' kernels are laid out).
#pragma once

#include <cstddef>
#include <cstdint>

#include "encode/band_coder.h"
#include "encode/code_lengths.h"
#include "platform/kernels.h"

namespace morvel::encode {

// Room the compaction may store past its last entry.
inline constexpr size_t kCompactionSlack = 8;

struct BandCoderKernels {
    // Adds to bits[t] the bits, in table tables[t], of each entry's value
    // (all nonzero) and of the zero run before it: the band's bits but for
    // its last run.
    void (*entry_bits)(const int32_t *position, const int16_t *value, size_t entries, const int tables[2],
                       int64_t bits[2]);
    // The entries whose value is nonzero, in order, into position_out and
    // value_out, which hold entries + kCompactionSlack; returns their count.
    size_t (*keep_nonzero)(const int32_t *position, const int16_t *value, size_t entries, int32_t *position_out,
                           int16_t *value_out);
};

// The kernels of one instruction set, which the processor must run.
BandCoderKernels band_coder_kernels_for(SimdLevel level);

// The kernels of this processor, chosen once.
inline const BandCoderKernels &band_coder_kernels() {
    return processor_kernels<BandCoderKernels, band_coder_kernels_for>();
}

BandCoderKernels band_coder_kernels_ref();

// One entry's bits in each table: the run of r zeros before it and its value
// v: what the kernels add for every entry, and take where their vectors do
// not (runs beyond the cost tables, values beyond kTabulatedValues).
inline void add_entry_bits(const int tables[2], int32_t r, int32_t v, int64_t bits[2]) {
    for (int t = 0; t < 2; ++t) bits[t] += run_coster(tables[t]).cost(r) + value_bits(tables[t], v);
}

// sparse_band_bits with the kernels given.
void sparse_band_bits(const BandCoderKernels &kernels, const SparseBand &band, const int tables[2], bool end_of_band,
                      int64_t bits[2]);

}  // namespace morvel::encode
