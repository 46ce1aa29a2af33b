// Byte order: conversion between the recording files' most-significant-byte-
// first words and the machine's own.
#include "recording/byte_order.h"

#include <immintrin.h>

#include "morvel.h"
#include "platform/cpu_features.h"

namespace morvel {

namespace {

// Four words at a time: bytes swapped within each 16-bit half, then the
// halves within each word; or, copying, as they are.
template <bool swap>
inline __m128i words_sse2(__m128i x) {
    if constexpr (swap) {
        x = _mm_or_si128(_mm_slli_epi16(x, 8), _mm_srli_epi16(x, 8));
        x = _mm_shufflehi_epi16(_mm_shufflelo_epi16(x, 0xB1), 0xB1);
    }
    return x;
}

template <bool swap>
inline uint32_t word(uint32_t w) {
    return swap ? __builtin_bswap32(w) : w;
}

MORVEL_BEGIN_AVX2
// Eight words at a time (bytes reversed by a shuffle); in the direction that
// reads every word before the words it can reach are written.
template <bool swap>
inline __m256i words_avx2(__m256i x) {
    if constexpr (swap) {
        x = _mm256_shuffle_epi8(x, _mm256_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12, 3, 2, 1,
                                                    0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12));
    }
    return x;
}

template <bool swap>
void move_words_avx2(const uint8_t *source, uint8_t *destination, std::size_t count, bool forward) {
    const auto load = [&](std::size_t i) {
        return words_avx2<swap>(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(source + 4 * i)));
    };
    const auto store = [&](std::size_t i, __m256i x) {
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(destination + 4 * i), x);
    };
    // Two vectors a step, both read before either is written.
    if (forward) {
        std::size_t i = 0;
        for (; i + 16 <= count; i += 16) {
            const __m256i a = load(i), b = load(i + 8);
            store(i, a);
            store(i + 8, b);
        }
        if (i < count) store(i, load(i));
    } else {
        std::size_t i = count;
        for (; i >= 16; i -= 16) {
            const __m256i a = load(i - 8), b = load(i - 16);
            store(i - 8, a);
            store(i - 16, b);
        }
        if (i > 0) store(0, load(0));
    }
}
MORVEL_END_AVX2

template <bool swap>
void move_words(const uint8_t *source, uint8_t *destination, std::size_t count) {
    // Forward, a word written at i can only clobber source words below or at
    // i, which have been read already; otherwise backward. Whole vectors
    // keep the rule, for they are read before they are written.
    const bool forward = destination <= source || destination >= source + 4 * count;
    const bool wide = best_simd_level() == SimdLevel::kAvx2;
    const std::size_t step = wide ? 8 : 4;
    const std::size_t body = count / step * step;
    if (forward) {
        if (wide) {
            move_words_avx2<swap>(source, destination, body, true);
        } else {
            for (std::size_t i = 0; i < body; i += 4) {
                const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(source + 4 * i));
                _mm_storeu_si128(reinterpret_cast<__m128i *>(destination + 4 * i), words_sse2<swap>(x));
            }
        }
        for (std::size_t i = body; i < count; ++i)
            store_native32(destination + 4 * i, word<swap>(load_native32(source + 4 * i)));
    } else {
        for (std::size_t i = count; i-- > body;)
            store_native32(destination + 4 * i, word<swap>(load_native32(source + 4 * i)));
        if (wide) {
            move_words_avx2<swap>(source, destination, body, false);
        } else {
            for (std::size_t i = body; i >= 4; i -= 4) {
                const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(source + 4 * (i - 4)));
                _mm_storeu_si128(reinterpret_cast<__m128i *>(destination + 4 * (i - 4)), words_sse2<swap>(x));
            }
        }
    }
}

}  // namespace

void reverse_word_bytes(const uint8_t *source, uint8_t *destination, std::size_t count) {
    move_words<true>(source, destination, count);
}

void copy_words(const uint8_t *source, uint8_t *destination, std::size_t count) {
    move_words<false>(source, destination, count);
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
    if (count > 0)
        morvel::copy_words(static_cast<const uint8_t *>(source), static_cast<uint8_t *>(destination),
                           static_cast<std::size_t>(count));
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
