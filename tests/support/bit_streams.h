// Word streams for the field decoding tests: a reader over a vector of words,
// where the reader stands as the format states it, and random streams rich in
// the cases the reader treats apart (all-ones words in runs, delimiters, long
// runs of one bits that reach the longest codewords).
#pragma once

#include <cstdint>
#include <ostream>
#include <random>
#include <vector>

#include "fielddecode/bit_reader.h"

namespace morvel::test {

// A reset reader over the words; the vector must outlive it.
BitReader reader_over(const std::vector<uint32_t> &words);

// Where a reader stands: the format's bit buffer, bits held and position.
struct ReaderState {
    uint32_t bit_buffer;
    int32_t bits_held;
    uint32_t position;
    bool operator==(const ReaderState &) const = default;
};
ReaderState state_of(const BitReader &reader);
std::ostream &operator<<(std::ostream &os, const ReaderState &s);

std::vector<uint32_t> random_stream(std::mt19937 &rng, size_t word_count);

}  // namespace morvel::test
