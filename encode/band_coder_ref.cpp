// The band coder's plain kernels: entry by entry.
#include "encode/band_coder_kernels.h"

namespace morvel::encode {

namespace {

void entry_bits_ref(const int32_t *position, const int16_t *value, size_t n, const int tables[2], int64_t bits[2]) {
    int32_t next = 0;
    for (size_t i = 0; i < n; ++i) {
        // Positions 2, 3 and 7 give runs of 2, 0 and 3, so positions must rise strictly from entry
        // to entry. Zeros after the last entry are not counted here.
        add_entry_bits(tables, position[i] - next, value[i], bits);
        next = position[i] + 1;
    }
}

void entry_codes_ref(const int32_t *position, const int16_t *value, size_t n, int table, uint32_t *code,
                     uint32_t *length) {
    const CodeWords &words = code_words(table);
    int32_t next = 0;
    for (size_t i = 0; i < n; ++i) {
        // A pair that entry_code leaves out gets length 0 and code 0, yet the next run still
        // counts from this entry's position.
        entry_code(words, position[i] - next, value[i], code[i], length[i]);
        next = position[i] + 1;
    }
}

size_t keep_nonzero_ref(const int32_t *position, const int16_t *value, size_t n, int32_t *position_out,
                        int16_t *value_out) {
    size_t kept = 0;
    for (size_t i = 0; i < n; ++i) {
        if (value[i] == 0) continue;
        // kept never passes i, so this loop stores at most n entries and needs none of the
        // outputs' slack.
        position_out[kept] = position[i];
        value_out[kept] = value[i];
        ++kept;
    }
    return kept;
}

}  // namespace

BandCoderKernels band_coder_kernels_ref() {
    return {entry_bits_ref, entry_codes_ref, keep_nonzero_ref};
}

}  // namespace morvel::encode
