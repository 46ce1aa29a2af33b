// G.711 mu-law conversion: expansion in order or in reversed groups of four,
// and compression in reversed groups of four.
#include "audio/mulaw.h"

#include <cstring>

#include "morvel.h"

extern "C" {

MORVEL_EXPORT int32_t MORVEL_STDCALL g711_ulaw2linear(const uint8_t *codes, int16_t *samples, int32_t count) {
    for (int32_t i = 0; i < count; ++i) samples[i] = morvel::kMuLawExpandTable[codes[i]];
    return 0;
}

MORVEL_EXPORT int32_t MORVEL_STDCALL g711_ulaw2linear_swap_word(const uint8_t *codes, int16_t *samples,
                                                                int32_t groups) {
    // A group read as one word: its last code is the top byte.
    for (int32_t g = 0; g < groups; ++g) {
        uint32_t w;
        std::memcpy(&w, codes + 4 * g, 4);
        int16_t *s = samples + 4 * g;
        s[0] = morvel::kMuLawExpandTable[w >> 24];
        s[1] = morvel::kMuLawExpandTable[(w >> 16) & 0xFF];
        s[2] = morvel::kMuLawExpandTable[(w >> 8) & 0xFF];
        s[3] = morvel::kMuLawExpandTable[w & 0xFF];
    }
    return 0;
}

MORVEL_EXPORT int32_t MORVEL_STDCALL g711_linear2ulaw_swap_word(uint8_t *codes, const int16_t *samples,
                                                                int32_t groups) {
    for (int32_t g = 0; g < groups; ++g) {
        const int16_t *s = samples + 4 * g;
        uint8_t *c = codes + 4 * g;
        const uint32_t w = static_cast<uint32_t>(morvel::mulaw_compress(s[3])) |
                           static_cast<uint32_t>(morvel::mulaw_compress(s[2])) << 8 |
                           static_cast<uint32_t>(morvel::mulaw_compress(s[1])) << 16 |
                           static_cast<uint32_t>(morvel::mulaw_compress(s[0])) << 24;
        std::memcpy(c, &w, 4);
    }
    return 0;
}

}  // extern "C"
