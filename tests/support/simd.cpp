// Shared helpers of the kernel tests.
#include "tests/support/simd.h"

#include <cmath>
#include <cstring>

namespace morvel::test {

std::vector<SimdLevel> supported_levels() {
    std::vector<SimdLevel> levels;
    // Relies on the levels being numbered from 0 without gaps.
    for (int v = 0; v < kSimdLevels; ++v)
        if (simd_supported(static_cast<SimdLevel>(v))) levels.push_back(static_cast<SimdLevel>(v));
    return levels;
}

std::vector<float> random_floats(size_t count, std::mt19937 &rng) {
    std::uniform_real_distribution<float> mantissa(-1.0f, 1.0f);
    std::uniform_int_distribution<int> exponent(-20, 20);
    std::vector<float> v(count);
    // Scales by a power of two: 0.5 with exponent 3 gives 4, and magnitudes stay within 2^20.
    for (float &x : v) x = std::ldexp(mantissa(rng), exponent(rng));
    return v;
}

// Sizes are compared first so memcmp stays in bounds; unlike ==, it tells 0.0 from -0.0.
bool same_bits(const std::vector<float> &a, const std::vector<float> &b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

}  // namespace morvel::test
