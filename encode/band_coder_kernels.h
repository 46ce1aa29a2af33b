// The band coder's kernels: the bits of a band's values in two code tables
// (the mode choice) and the compaction of its nonzero values, for each
// instruction set and as the plain references (platform/kernels.h says how
// the stages' kernels are laid out).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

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
    // For each entry (values nonzero), the string of its run and its value
    // in the table as one: code[i] (right-aligned), length[i] bits. Length
    // and code 0 where the two take more than 32 bits, where the run is
    // longer than RunCoster::kPackedRuns or either takes more than
    // kCodeWordBits, or where the value lies beyond kTabulatedValues: the
    // packer codes those entries itself.
    void (*entry_codes)(const int32_t *position, const int16_t *value, size_t entries, int table, uint32_t *code,
                        uint32_t *length);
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

// The bits of runs and values in two tables at once, for the mode choice's
// lookups: in each entry the first table's bits in the low 16 bits, the
// second's in the high 16.
struct PairedCosts {
    static constexpr int32_t kRuns = 4372;  // runs 0 to kRuns (mode 0's longest one symbol codes)
    std::vector<int32_t> runs;              // indexed by the run
    std::vector<int32_t> values;            // indexed by v + kTabulatedValues (0 for v = 0)
};
const PairedCosts &paired_costs(int first_table, int second_table);

// The strings of runs and values in one table for the packing's lookups,
// each as its bits shifted up 8 and its length in the low 8 bits; strings
// longer than kCodeWordBits, and the values 0, as kLongCode.
inline constexpr int32_t kCodeWordBits = 24;
inline constexpr int32_t kLongCode = 0xFF;
struct CodeWords {
    std::vector<int32_t> runs;    // 0 to RunCoster::kPackedRuns, then kLongCode
    std::vector<int32_t> values;  // indexed by v + kTabulatedValues
};
const CodeWords &code_words(int table);

// One entry's string: what entry_codes gives, which the kernels take where
// their vectors do not.
inline void entry_code(const CodeWords &words, int32_t r, int32_t v, uint32_t &code, uint32_t &length) {
    const int32_t run = words.runs[r <= RunCoster::kPackedRuns ? r : RunCoster::kPackedRuns + 1];
    const int32_t value =
        v >= -kTabulatedValues && v <= kTabulatedValues ? words.values[v + kTabulatedValues] : kLongCode;
    length = static_cast<uint32_t>((run & 0xFF) + (value & 0xFF));
    code = length <= 32 ? static_cast<uint32_t>(run) >> 8 << (value & 0xFF) | static_cast<uint32_t>(value) >> 8 : 0;
    length = length <= 32 ? length : 0;
}

// One entry's bits in each table: the run of r zeros before it and its value
// v: what the kernels add for every entry, and take where their vectors do
// not (runs beyond the cost tables, values beyond kTabulatedValues).
inline void add_entry_bits(const int tables[2], int32_t r, int32_t v, int64_t bits[2]) {
    for (int t = 0; t < 2; ++t) bits[t] += run_coster(tables[t]).cost(r) + value_bits(tables[t], v);
}

// sparse_band_bits with the kernels given.
void sparse_band_bits(const BandCoderKernels &kernels, const SparseBand &band, const int tables[2], bool end_of_band,
                      BandCoderScratch &scratch, int64_t bits[2]);

}  // namespace morvel::encode
