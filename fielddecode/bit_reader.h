// The bit reader: a most-significant-bit-first stream over 32-bit words,
// framed by delimiter words. Its record is the one form of the reading state:
// the headers read through the plain operations below, and the coefficient
// loop takes the same cache and words into registers and gives them back.
#pragma once

#include <cstdint>

#include "format/field.h"

namespace morvel {

// The bits loaded and not yet consumed, left-aligned, followed by a marker
// bit (the lowest set bit), so that no count of the bits held needs keeping:
// up to 63 bits. One 64-bit register, or on a 32-bit machine two words.
#if UINTPTR_MAX > 0xFFFFFFFFu
struct MarkedCache {
    uint64_t v;

    static constexpr MarkedCache empty() { return {uint64_t{1} << 63}; }
    // The first 32 bits; below 32 held, the marker among them.
    uint32_t top() const { return static_cast<uint32_t>(v >> 32); }
    // Fewer than 32 bits held: the marker has left the low word.
    bool short_of_a_word() const { return static_cast<uint32_t>(v) == 0; }
    int32_t held() const { return 63 - __builtin_ctzll(v); }
    // The bits held, without the marker.
    uint64_t bits() const { return v & (v - 1); }
    // Drops n bits (1 to index_bits) and gives the next lookup index, the
    // first index_bits bits.
    template <int index_bits>
    uint32_t take_pair(uint32_t n) {
        v <<= n;
        return static_cast<uint32_t>(v >> (64 - index_bits));
    }
    // n from 1 to 16, no more than held.
    void take(uint32_t n) { v <<= n; }
    // With fewer than 32 bits held: w after them.
    void append(uint32_t w) {
        const int32_t m = __builtin_ctzll(v);
        v = (v ^ uint64_t{1} << m) | (uint64_t{w} << 1 | 1) << (m - 32);
    }
};
#else
struct MarkedCache {
    uint32_t hi, lo;

    static constexpr MarkedCache empty() { return {0x80000000u, 0}; }
    uint32_t top() const { return hi; }
    bool short_of_a_word() const { return lo == 0; }
    int32_t held() const { return lo != 0 ? 63 - __builtin_ctz(lo) : 31 - __builtin_ctz(hi); }
    uint64_t bits() const {
        const uint64_t v = uint64_t{hi} << 32 | lo;
        return v & (v - 1);
    }
    // The next index comes from the high word alone (n is at most
    // index_bits, and the low word's bits land below the index), so that the
    // merge of the low word stays off the chain from lookup to lookup.
    template <int index_bits>
    uint32_t take_pair(uint32_t n) {
        const uint32_t h = hi << n;
        hi = h | lo >> (32 - n);
        lo <<= n;
        return h >> (32 - index_bits);
    }
    void take(uint32_t n) {
        hi = hi << n | lo >> (32 - n);
        lo <<= n;
    }
    void append(uint32_t w) {
        const int32_t m = __builtin_ctz(hi);
        hi = (hi ^ 1u << m) | w >> (31 - m);
        lo = (w << m << 1) | 1u << m;
    }
};
#endif

// The words still to load: the next one, and the end of the field's.
struct WordSource {
    const uint32_t *next;
    const uint32_t *end;
};

// With fewer than 32 bits held, appends the next word; false, and nothing
// changed, at the delimiter or the end that stops the reader.
inline bool refill(MarkedCache &c, WordSource &s) {
    const uint32_t *p = s.next;
    if (p >= s.end) return false;
    const uint32_t w = *p;
    if (is_delimiter_at(p, s.end)) return false;
    c.append(w);
    s.next = p + 1;
    return true;
}

// Reader of a most-significant-bit-first bit stream over 32-bit words. The
// cache may hold words ahead of where the format's reader stands (it loads a
// word only when a read needs its bits): the words it holds whole are ones
// the format's reader has not loaded yet, the rest is the tail of the word
// that it loaded last. reader_position and reader_bits_held say where that
// reader stands.
struct BitReader {
    MarkedCache cache;
    WordSource source;
    const uint32_t *first;  // the field's first word; the caller's words, never written
    int32_t band_count;     // band headers read since the field header
    // A read or skip asked for bits past the delimiter or the end that stops
    // the reader, and got zeros or nothing: the data ended early. Cleared by
    // reader_reset and by whoever wants to know about one stretch of reads.
    bool overrun;
};

// Sets the reader over word_count words from `words`, at the first, holding
// no bits.
void reader_reset(BitReader &reader, const uint32_t *words, uint32_t word_count);

// The index of the next word the format's reader loads, the bits it holds of
// the word before (0 to 31, left-aligned in reader_bit_buffer), and the words
// of the field.
inline uint32_t reader_position(const BitReader &reader) {
    return static_cast<uint32_t>(reader.source.next - reader.first) - static_cast<uint32_t>(reader.cache.held() / 32);
}
inline int32_t reader_bits_held(const BitReader &reader) {
    return reader.cache.held() % 32;
}
inline uint32_t reader_bit_buffer(const BitReader &reader) {
    const int32_t held = reader_bits_held(reader);
    return held ? static_cast<uint32_t>(reader.cache.bits() >> 32) & ~(0xFFFFFFFFu >> held) : 0;
}
inline uint32_t reader_word_count(const BitReader &reader) {
    return static_cast<uint32_t>(reader.source.end - reader.first);
}
// The words are used up: no header can follow.
inline bool reader_at_end(const BitReader &reader) {
    return reader_position(reader) >= reader_word_count(reader);
}

// Whether the word at the reader's position is a delimiter.
bool is_delimiter(const BitReader &reader);

// Afterwards at least 32 bits are held, or the next word stops the reader.
inline void reader_refill(BitReader &reader) {
    if (reader.cache.short_of_a_word()) refill(reader.cache, reader.source);
}

// The next n bits (1 to 16). When they need a word that is a delimiter or
// lies past the end, the result is 0 and the reader changes only its overrun
// flag.
inline uint32_t read_bits(BitReader &reader, int32_t n) {
    reader_refill(reader);
    if (n > reader.cache.held()) {
        reader.overrun = true;
        return 0;
    }
    const uint32_t value = reader.cache.top() >> (32 - n);
    reader.cache.take(static_cast<uint32_t>(n));
    return value;
}

// The next 16 bits, taking the word at the position as it is (a delimiter
// supplies ones, the end of the data zeros). Changes nothing.
inline uint32_t peek_bits16(const BitReader &reader) {
    const int32_t held = reader.cache.held();
    uint32_t bits = static_cast<uint32_t>(reader.cache.bits() >> 32);
    if (held < 16) {
        const WordSource &s = reader.source;
        bits |= (s.next < s.end ? *s.next : 0) >> held;
    }
    return bits >> 16;
}

// Consumes n bits (0 to 16), or nothing (and sets overrun) where read_bits
// would deliver 0.
inline void skip_bits(BitReader &reader, int32_t n) {
    reader_refill(reader);
    if (n > reader.cache.held()) {
        reader.overrun = true;
        return;
    }
    // A codeword of length 0 comes only from a table of no codewords.
    if (n > 0) reader.cache.take(static_cast<uint32_t>(n));
}

// Drops the bits held: what follows starts on a word boundary. The words
// loaded ahead go back to the source.
void drop_held_bits(BitReader &reader);

// Drops the bits held and steps over a delimiter at the position; false, and
// the position unchanged, when there is none.
bool expect_delimiter(BitReader &reader);

// Drops the bits held and advances to the next delimiter (not consuming it),
// or to the end of the data.
void skip_to_delimiter(BitReader &reader);

// Drops the bits held and copies the next `count` words whole, delimiters
// or not, stepping over them; false, with only the bits dropped, when fewer
// are left.
bool read_words(BitReader &reader, uint32_t *out, uint32_t count);

}  // namespace morvel
