// The bit reader's operations at word boundaries.
#include "fielddecode/bit_reader.h"

namespace morvel {

// Moves the reader by whole words: the operations that advance it first hand back words loaded
// ahead, then work on source.next directly.
void reader_reset(BitReader &reader, const uint32_t *words, uint32_t word_count) {
    reader.cache = MarkedCache::empty();
    reader.source = {words, words + word_count};
    reader.first = words;
    reader.overrun = false;
}

bool is_delimiter(const BitReader &reader) {
    // The position leaves out whole words still in the cache, so this can look at a word before
    // source.next.
    const uint32_t *p = reader.first + reader_position(reader);
    return p < reader.source.end && is_delimiter_at(p, reader.source.end);
}

void drop_held_bits(BitReader &reader) {
    // With 40 bits held, 40 / 32 = 1 word goes back and the 8-bit tail is lost; this must precede
    // emptying the cache, which zeroes the count.
    reader.source.next -= reader.cache.held() / 32;
    reader.cache = MarkedCache::empty();
}

bool expect_delimiter(BitReader &reader) {
    drop_held_bits(reader);
    WordSource &s = reader.source;
    if (s.next >= s.end || !is_delimiter_at(s.next, s.end)) return false;
    s.next += 1;
    return true;
}

void skip_to_delimiter(BitReader &reader) {
    drop_held_bits(reader);
    WordSource &s = reader.source;
    while (s.next < s.end && !is_delimiter_at(s.next, s.end)) s.next += 1;
}

bool read_words(BitReader &reader, uint32_t *out, uint32_t count) {
    drop_held_bits(reader);
    WordSource &s = reader.source;
    // Comparing the words left avoids forming s.next + count beyond the end.
    if (static_cast<uint32_t>(s.end - s.next) < count) return false;
    for (uint32_t k = 0; k < count; ++k) out[k] = s.next[k];
    s.next += count;
    return true;
}

}  // namespace morvel
