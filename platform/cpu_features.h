// The vector instruction sets the fast kernels are built for, and which of
// them this processor runs. SSE2 is the floor of every build (the 32-bit DLL
// is compiled for it); AVX2 variants are chosen at run time.
#pragma once

#include <cstdint>

namespace morvel {

enum class SimdLevel : uint8_t { kSse2 = 0, kAvx2 = 1 };
inline constexpr int kSimdLevels = 2;

bool simd_supported(SimdLevel level);

// The widest level this processor runs; decided once.
SimdLevel best_simd_level();

const char *simd_name(SimdLevel level);

}  // namespace morvel
