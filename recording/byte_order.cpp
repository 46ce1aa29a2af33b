// Byte order: conversion between the recording files' most-significant-byte-
// first words and the machine's own.
#include "recording/byte_order.h"

#include "morvel.h"

namespace morvel {

void reverse_word_bytes(const uint8_t *source, uint8_t *destination, std::size_t count) {
    if (destination <= source || destination >= source + 4 * count) {
        // Forward: a word written at i can only clobber source words below or
        // at i, which have been read already.
        for (std::size_t i = 0; i < count; ++i)
            store_native32(destination + 4 * i, __builtin_bswap32(load_native32(source + 4 * i)));
    } else {
        for (std::size_t i = count; i-- > 0;)
            store_native32(destination + 4 * i, __builtin_bswap32(load_native32(source + 4 * i)));
    }
}

}  // namespace morvel

extern "C" {

MORVEL_EXPORT uint32_t MORVEL_STDCALL swap_word(const void *source, void *destination, int32_t count) {
    if (count > 0)
        morvel::reverse_word_bytes(static_cast<const uint8_t *>(source), static_cast<uint8_t *>(destination),
                                   static_cast<std::size_t>(count));
    return morvel::load_native32(destination);
}

MORVEL_EXPORT int32_t MORVEL_STDCALL copy_word(const void *source, void *destination, int32_t count) {
    if (count > 0) std::memmove(destination, source, static_cast<std::size_t>(count) * 4);
    return 0;
}

MORVEL_EXPORT uint32_t MORVEL_STDCALL to_ppc(void *destination, uint32_t value, int32_t size) {
    auto *p = static_cast<uint8_t *>(destination);
    if (size == 4)
        morvel::store_be32(p, value);
    else
        morvel::store_be16(p, value);
    return value;
}

MORVEL_EXPORT uint32_t MORVEL_STDCALL from_ppc(const void *source, int32_t size) {
    const auto *p = static_cast<const uint8_t *>(source);
    return size == 4 ? morvel::load_be32(p) : morvel::load_be16(p);
}

}  // extern "C"
