// Byte order: conversion between the recording files' most-significant-byte-
// first words and the machine's own, through the processor's kernels
// (byte_order_kernels.inc, built here for SSE2 and AVX2).
#include "recording/byte_order.h"

#include "morvel.h"
#include "platform/vector_ops.h"
#include "recording/byte_order_kernels.h"

namespace morvel {

namespace {

// The macro must be defined before the include that follows, which builds the named kernels once
// per instruction set, giving sse2::kKernels and avx2::kKernels.
#define MORVEL_KERNELS_FILE "recording/byte_order_kernels.inc"
#include "platform/kernels_per_set.inc"

}  // namespace

ByteOrderKernels byte_order_kernels_for(SimdLevel level) {
    return level == SimdLevel::kAvx2 ? avx2::kKernels : sse2::kKernels;
}

void reverse_word_bytes(const uint8_t *source, uint8_t *destination, std::size_t count) {
    byte_order_kernels().reverse_words(source, destination, count);
}

void copy_words(const uint8_t *source, uint8_t *destination, std::size_t count) {
    byte_order_kernels().copy_words(source, destination, count);
}

}  // namespace morvel

extern "C" {

// Returns the first destination word after the move. With a count of zero or less nothing moves,
// yet that word is still read, so destination must hold four readable bytes.
MORVEL_EXPORT uint32_t MORVEL_STDCALL swap_word(const void *source, void *destination, int32_t count) {
    if (count > 0)
        morvel::reverse_word_bytes(static_cast<const uint8_t *>(source), static_cast<uint8_t *>(destination),
                                   static_cast<std::size_t>(count));
    return morvel::load_native32(destination);
}

MORVEL_EXPORT int32_t MORVEL_STDCALL copy_word(const void *source, void *destination, int32_t count) {
    // A negative count would become a huge std::size_t, so it has to be stopped before the cast.
    if (count > 0)
        morvel::copy_words(static_cast<const uint8_t *>(source), static_cast<uint8_t *>(destination),
                           static_cast<std::size_t>(count));
    return 0;
}

// A size other than 4 stores the low 16 bits only, but the whole value is returned: 0x12345678 at
// size 2 writes 56 78.
MORVEL_EXPORT uint32_t MORVEL_STDCALL to_ppc(void *destination, uint32_t value, int32_t size) {
    auto *p = static_cast<uint8_t *>(destination);
    if (size == 4)
        morvel::store_be32(p, value);
    else
        morvel::store_be16(p, value);
    return value;
}

// A size other than 4 reads two bytes and widens with zeros: FF FE gives 0x0000FFFE.
MORVEL_EXPORT uint32_t MORVEL_STDCALL from_ppc(const void *source, int32_t size) {
    const auto *p = static_cast<const uint8_t *>(source);
    return size == 4 ? morvel::load_be32(p) : morvel::load_be16(p);
}

}  // extern "C"
