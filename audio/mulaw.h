// G.711 mu-law: 8-bit codes and signed 16-bit linear samples (the 14-bit
// G.711 value scaled by 4).
#pragma once

#include <array>
#include <cstdint>

namespace morvel {

// The expansion rule of one code.
constexpr int16_t mulaw_expand(uint8_t code) {
    const unsigned w = static_cast<uint8_t>(~code);
    const int t = ((static_cast<int>(w & 0x0F) << 3) + 132) << ((w & 0x70) >> 4);
    return static_cast<int16_t>((w & 0x80) ? 132 - t : t - 132);
}

inline constexpr std::array<int16_t, 256> kMuLawExpandTable = [] {
    std::array<int16_t, 256> t{};
    for (int u = 0; u < 256; ++u) t[u] = mulaw_expand(static_cast<uint8_t>(u));
    return t;
}();

inline constexpr std::array<int16_t, 8> kMuLawSegmentEnds = {63, 127, 255, 511, 1023, 2047, 4095, 8191};

// The compression rule of one sample, step by step: the reference that the
// table-driven encoder is checked against.
constexpr uint8_t mulaw_compress_reference(int16_t sample) {
    const int v = sample >> 2;  // arithmetic: floor(sample / 4)
    int magnitude = v < 0 ? -v : v;
    const unsigned mask = v < 0 ? 0x7F : 0xFF;
    if (magnitude > 8159) magnitude = 8159;
    magnitude += 33;
    int segment = 0;
    while (segment < 8 && kMuLawSegmentEnds[segment] < magnitude) ++segment;
    if (segment == 8) return static_cast<uint8_t>(0x7F ^ mask);
    return static_cast<uint8_t>(((segment << 4) | ((magnitude >> (segment + 1)) & 0x0F)) ^ mask);
}

// Code of every sample, indexed by (sample >> 2) + 8192: the two low bits of
// a sample never change its code.
inline constexpr std::array<uint8_t, 16384> kMuLawCompressTable = [] {
    std::array<uint8_t, 16384> t{};
    for (int v = -8192; v < 8192; ++v) t[v + 8192] = mulaw_compress_reference(static_cast<int16_t>(v * 4));
    return t;
}();

inline uint8_t mulaw_compress(int16_t sample) { return kMuLawCompressTable[(sample >> 2) + 8192]; }

}  // namespace morvel
