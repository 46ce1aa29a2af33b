// The byte order's kernels: words moved with their bytes reversed or as they
// are, for each instruction set and as the plain references
// (platform/kernels.h says how the stages' kernels are laid out).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/kernels.h"
#include "recording/byte_order.h"

namespace morvel {

// `count` 32-bit words from source to destination, correct for any overlap
// of the two ranges: what reverse_word_bytes and copy_words do.
struct ByteOrderKernels {
    void (*reverse_words)(const uint8_t *source, uint8_t *destination, std::size_t count);
    void (*copy_words)(const uint8_t *source, uint8_t *destination, std::size_t count);
};

// The kernels of one instruction set, which the processor must run.
ByteOrderKernels byte_order_kernels_for(SimdLevel level);

// The kernels of this processor, chosen once.
inline const ByteOrderKernels &byte_order_kernels() {
    return processor_kernels<ByteOrderKernels, byte_order_kernels_for>();
}

// The plain moves, word by word.
ByteOrderKernels byte_order_kernels_ref();

// Forward, a word written at i can only clobber source words below or at i,
// which have been read already; otherwise the words go backward.
inline bool moves_forward(const uint8_t *source, const uint8_t *destination, std::size_t count) {
    return destination <= source || destination >= source + 4 * count;
}

template <bool reverse>
inline uint32_t moved_word(uint32_t w) {
    return reverse ? __builtin_bswap32(w) : w;
}

}  // namespace morvel
