// The plain bit reader over the BitReader record.
#include "fielddecode/bit_reader.h"

namespace morvel {
namespace {

// Whether the word at the position may be loaded as data.
bool can_load(const BitReader &reader) {
    // Stopping at a delimiter keeps reads from running into the data behind it.
    return reader.position < reader.word_count && !is_delimiter(reader);
}

}  // namespace

void reader_reset(BitReader &reader) {
    // The words and word_count stay as the caller set them.
    reader.bit_buffer = 0;
    reader.bits_held = 0;
    reader.position = 0;
    reader.overrun = false;
}

bool is_delimiter(const BitReader &reader) {
    return is_delimiter_at(reader.words, reader.word_count, reader.position);
}

// The unread bits sit at the top of bit_buffer with zeros below, and at most 31 are held. n must
// be 1 to 31, or a shift by 32 could occur.
uint32_t read_bits(BitReader &reader, int32_t n) {
    if (n <= reader.bits_held) {
        const uint32_t value = reader.bit_buffer >> (32 - n);
        reader.bit_buffer <<= n;
        reader.bits_held -= n;
        return value;
    }
    // A failed read consumes nothing, and overrun stays set until reader_reset.
    if (!can_load(reader)) {
        reader.overrun = true;
        return 0;
    }
    const uint32_t w = reader.words[reader.position];
    // With 4 bits held and n = 12, k is 8: the word's top 8 bits complete the value and 24 stay
    // held.
    const int32_t k = n - reader.bits_held;
    const uint32_t value = (reader.bit_buffer | (w >> reader.bits_held)) >> (32 - n);
    reader.bit_buffer = w << k;
    reader.bits_held = 32 - k;
    reader.position += 1;
    return value;
}

// Unlike read_bits this never sets overrun: past the end it supplies zeros, and it does not stop
// at a delimiter.
uint32_t peek_bits16(const BitReader &reader) {
    const uint32_t w = reader.position < reader.word_count ? reader.words[reader.position] : 0;
    return (reader.bit_buffer | (w >> reader.bits_held)) >> 16;
}

void skip_bits(BitReader &reader, int32_t n) {
    if (n <= reader.bits_held) {
        reader.bit_buffer <<= n;
        reader.bits_held -= n;
        return;
    }
    if (!can_load(reader)) {
        reader.overrun = true;
        return;
    }
    const int32_t k = n - reader.bits_held;
    reader.bit_buffer = reader.words[reader.position] << k;
    reader.bits_held = 32 - k;
    reader.position += 1;
}

void drop_held_bits(BitReader &reader) {
    reader.bit_buffer = 0;
    reader.bits_held = 0;
}

// The held bits are dropped even when the result is false.
bool expect_delimiter(BitReader &reader) {
    drop_held_bits(reader);
    if (!is_delimiter(reader)) return false;
    reader.position += 1;
    return true;
}

// The position ends on the delimiter, not after it, so expect_delimiter can then consume it;
// without one it ends at word_count.
void skip_to_delimiter(BitReader &reader) {
    drop_held_bits(reader);
    while (reader.position < reader.word_count && !is_delimiter(reader)) reader.position += 1;
}

}  // namespace morvel
