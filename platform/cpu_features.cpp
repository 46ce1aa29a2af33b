// Run-time choice of the vector instruction set.
#include "platform/cpu_features.h"

namespace morvel {

bool simd_supported(SimdLevel level) {
    switch (level) {
        case SimdLevel::kSse2:
            return true;
        case SimdLevel::kAvx2:
#if defined(__x86_64__) || defined(__i386__)
            // The compiler's check includes the system's saving of the wide
            // registers.
            __builtin_cpu_init();
            return __builtin_cpu_supports("avx2");
#else
            return false;
#endif
    }
    return false;
}

SimdLevel best_simd_level() {
    static const SimdLevel best = simd_supported(SimdLevel::kAvx2) ? SimdLevel::kAvx2 : SimdLevel::kSse2;
    return best;
}

const char *simd_name(SimdLevel level) {
    return level == SimdLevel::kAvx2 ? "avx2" : "sse2";
}

}  // namespace morvel
