// Fixed local memory: LocalAlloc/LocalFree on Windows, the C heap elsewhere.
#include "platform/win32_types.h"

#include <cstdlib>

namespace morvel::platform {

void *local_alloc_fixed(std::size_t bytes) {
#if defined(_WIN32)
    return LocalAlloc(LMEM_FIXED, bytes);
#else
    return std::malloc(bytes);
#endif
}

void local_free(void *block) {
    if (block == nullptr) return;
#if defined(_WIN32)
    LocalFree(block);
#else
    std::free(block);
#endif
}

}  // namespace morvel::platform
