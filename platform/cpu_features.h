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

// Functions defined between MORVEL_BEGIN_AVX2 and MORVEL_END_AVX2 are
// compiled for AVX2 (and nothing that could fuse multiplies and adds); call
// them only where simd_supported(SimdLevel::kAvx2).
#if defined(__clang__)
#define MORVEL_BEGIN_AVX2 _Pragma("clang attribute push(__attribute__((target(\"avx2\"))), apply_to = function)")
#define MORVEL_END_AVX2 _Pragma("clang attribute pop")
#else
#define MORVEL_BEGIN_AVX2 _Pragma("GCC push_options") _Pragma("GCC target(\"avx2\")")
#define MORVEL_END_AVX2 _Pragma("GCC pop_options")
#endif

}  // namespace morvel
