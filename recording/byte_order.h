// Big-endian values of the recording files, read and written byte by byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace morvel {

// 16-bit values are unsigned and widened with zeros; 32-bit values are taken
// bit for bit.
inline uint32_t load_be16(const uint8_t *p) { return (uint32_t{p[0]} << 8) | uint32_t{p[1]}; }

inline uint32_t load_be32(const uint8_t *p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

inline void store_be16(uint8_t *p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}

inline void store_be32(uint8_t *p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

// Native-order 32-bit access to unaligned memory.
inline uint32_t load_native32(const void *p) {
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void store_native32(void *p, uint32_t v) { std::memcpy(p, &v, sizeof v); }

// Reverses the bytes of count 32-bit words from source to destination. Correct
// for any overlap of the two ranges (each word is read before the words it can
// reach are written). With the processor's kernels
// (recording/byte_order_kernels.h).
void reverse_word_bytes(const uint8_t *source, uint8_t *destination, std::size_t count);

// Copies count 32-bit words as they are, likewise for any overlap: our own
// vectors, not the C runtime's memmove, which the DLL's hosts (and Wine) may
// have slow.
void copy_words(const uint8_t *source, uint8_t *destination, std::size_t count);

}  // namespace morvel
