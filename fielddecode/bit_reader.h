// The bit reader: a most-significant-bit-first stream over 32-bit words,
// framed by delimiter words. The operations on the BitReader record are the
// plain reader that the headers use; BitCursor is the same reader for the
// coefficient loop, with a 64-bit cache refilled a word at a time.
#pragma once

#include <cstdint>

namespace morvel {

inline constexpr uint32_t DELIMITER_WORD = 0xFFFFFFFFu;

// Reader of a most-significant-bit-first bit stream over 32-bit words.
struct BitReader {
    uint32_t bit_buffer;    // not yet consumed bits of the last loaded word, left-aligned
    int32_t bits_held;      // 0 to 31 between operations
    const uint32_t *words;  // the caller's words, never written
    uint32_t position;      // index of the next word to load
    uint32_t word_count;
    int32_t band_count;  // band headers read since the field header
    // A read or skip asked for bits past the delimiter or the end that stops
    // the reader, and got zeros or nothing: the data ended early. Cleared by
    // reader_reset and by whoever wants to know about one stretch of reads.
    bool overrun;
};

// A delimiter is an all-ones word that is not the field's last word and is
// not followed by another all-ones word: in a run of them only the last
// counts.
inline bool is_delimiter_at(const uint32_t *words, uint32_t word_count, uint32_t p) {
    return p + 1 < word_count && words[p] == DELIMITER_WORD && words[p + 1] != DELIMITER_WORD;
}

// Clears the bits held and the position; words and word_count are set by
// the caller beforehand.
void reader_reset(BitReader &reader);

// Whether the word at the reader's position is a delimiter.
bool is_delimiter(const BitReader &reader);

// The next n bits (1 to 16). When they need a word that is a delimiter or
// lies past the end, the result is 0 and the reader changes only its overrun
// flag.
uint32_t read_bits(BitReader &reader, int32_t n);

// The next 16 bits, taking the word at the position as it is (a delimiter
// supplies ones, the end of the data zeros). Changes nothing.
uint32_t peek_bits16(const BitReader &reader);

// Consumes n bits (1 to 16), or nothing (and sets overrun) where read_bits
// would deliver 0.
void skip_bits(BitReader &reader, int32_t n);

// Drops the bits held: what follows starts on a word boundary.
void drop_held_bits(BitReader &reader);

// Drops the bits held and steps over a delimiter at the position; false, and
// the position unchanged, when there is none.
bool expect_delimiter(BitReader &reader);

// Drops the bits held and advances to the next delimiter (not consuming it),
// or to the end of the data.
void skip_to_delimiter(BitReader &reader);

// The reader's state held for a hot loop. The cache holds the stream's raw
// bits from the current position; `readable` of them may be consumed. Once
// the cursor reaches the delimiter or the end that stops the reader, it adds
// that word's raw bits (ones, or zeros past the end) for the look-ahead only,
// so that peeking and consuming behave exactly as on the BitReader.
struct BitCursor {
    uint64_t cache;      // left-aligned; bits below cache_bits are zero
    int32_t cache_bits;  // bits in the cache
    int32_t readable;    // bits that may be consumed: cache_bits, or cache_bits - 32 once stopped
    uint32_t next;       // next word to load
    bool stopped;        // the word at `next` is a delimiter or past the end, and is in the cache
    bool overrun;        // as BitReader::overrun
    const uint32_t *words;
    uint32_t word_count;
};

inline BitCursor cursor_open(const BitReader &reader) {
    return BitCursor{static_cast<uint64_t>(reader.bit_buffer) << 32,
                     reader.bits_held,
                     reader.bits_held,
                     reader.position,
                     false,
                     reader.overrun,
                     reader.words,
                     reader.word_count};
}

// Hands the position back to the reader. Of the consumable bits in the cache,
// whole words were never loaded by the plain reader; the rest is its tail of
// word position - 1.
inline void cursor_close(const BitCursor &c, BitReader &reader) {
    const int32_t held = c.readable % 32;
    reader.position = c.next - static_cast<uint32_t>(c.readable / 32);
    reader.bits_held = held;
    reader.bit_buffer = held ? static_cast<uint32_t>(c.cache >> 32) & ~(0xFFFFFFFFu >> held) : 0;
    reader.overrun = c.overrun;
}

// Afterwards at least 32 bits are in the cache, or the cursor has stopped;
// either way a look-ahead and then a symbol with its extra bits (at most 32
// bits in all) can be taken without another refill.
inline void cursor_refill(BitCursor &c) {
    if (c.cache_bits >= 32 || c.stopped) return;
    const uint32_t p = c.next;
    if (p < c.word_count && !is_delimiter_at(c.words, c.word_count, p)) {
        c.cache |= static_cast<uint64_t>(c.words[p]) << (32 - c.cache_bits);
        c.cache_bits += 32;
        c.readable += 32;
        c.next = p + 1;
    } else {
        const uint32_t w = p < c.word_count ? c.words[p] : 0;
        c.cache |= static_cast<uint64_t>(w) << (32 - c.cache_bits);
        c.cache_bits += 32;
        c.stopped = true;
    }
}

inline uint32_t cursor_peek16(const BitCursor &c) {
    return static_cast<uint32_t>(c.cache >> 48);
}

inline void cursor_skip(BitCursor &c, int32_t n) {
    if (n > c.readable) {
        c.overrun = true;
        return;
    }
    c.cache <<= n;
    c.cache_bits -= n;
    c.readable -= n;
}

// n from 1 to 16.
inline uint32_t cursor_read(BitCursor &c, int32_t n) {
    if (n > c.readable) {
        c.overrun = true;
        return 0;
    }
    const uint32_t value = static_cast<uint32_t>(c.cache >> (64 - n));
    c.cache <<= n;
    c.cache_bits -= n;
    c.readable -= n;
    return value;
}

}  // namespace morvel
