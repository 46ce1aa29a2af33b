// What the tests of the fast kernels share: the instruction sets to check
// them in, random floats that show any difference of operation order, and
// a comparison of bits.
#pragma once

#include <cstddef>
#include <random>
#include <vector>

#include "platform/cpu_features.h"

namespace morvel::test {

// Every instruction set this processor runs (SSE2 always).
std::vector<SimdLevel> supported_levels();

// Finite values over many binades, so that rounding differences between
// operation orders would show.
std::vector<float> random_floats(size_t count, std::mt19937 &rng);

bool same_bits(const std::vector<float> &a, const std::vector<float> &b);

}  // namespace morvel::test
