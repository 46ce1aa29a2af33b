// G.711 mu-law conversion: expansion in order or in reversed groups of four,
// and compression in reversed groups of four.
#include "audio/mulaw.h"

#include "morvel.h"

extern "C" {

MORVEL_EXPORT int32_t MORVEL_STDCALL g711_ulaw2linear(const uint8_t *codes, int16_t *samples, int32_t count) {
    for (int32_t i = 0; i < count; ++i) samples[i] = morvel::kMuLawExpandTable[codes[i]];
    return 0;
}

MORVEL_EXPORT int32_t MORVEL_STDCALL g711_ulaw2linear_swap_word(const uint8_t *codes, int16_t *samples,
                                                                int32_t groups) {
    for (int32_t g = 0; g < groups; ++g) {
        const uint8_t *c = codes + 4 * g;
        int16_t *s = samples + 4 * g;
        for (int j = 0; j < 4; ++j) s[j] = morvel::kMuLawExpandTable[c[3 - j]];
    }
    return 0;
}

MORVEL_EXPORT int32_t MORVEL_STDCALL g711_linear2ulaw_swap_word(uint8_t *codes, const int16_t *samples,
                                                                int32_t groups) {
    for (int32_t g = 0; g < groups; ++g) {
        const int16_t *s = samples + 4 * g;
        uint8_t *c = codes + 4 * g;
        for (int j = 0; j < 4; ++j) c[j] = morvel::mulaw_compress(s[3 - j]);
    }
    return 0;
}

}  // extern "C"
