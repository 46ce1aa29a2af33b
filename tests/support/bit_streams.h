// Word streams for the field decoding tests: a reader over a vector of words,
// and random streams rich in the cases the reader treats apart (all-ones
// words in runs, delimiters, long runs of one bits that reach the longest
// codewords).
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "fielddecode/bit_reader.h"

namespace morvel::test {

// A reset reader over the words; the vector must outlive it.
BitReader reader_over(const std::vector<uint32_t> &words);

std::vector<uint32_t> random_stream(std::mt19937 &rng, size_t word_count);

}  // namespace morvel::test
