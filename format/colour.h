// The colour of the format's planes: the BT.601 conversion from Y, U and V
// to RGB that the decoder's output applies and the encoder inverts.
#pragma once

namespace morvel {

// The BT.601 conversion: e = (Y + kLumaOffset) * kLumaGain, blue = e + kUToBlue U,
// green = e - kUToGreen U - kVToGreen V, red = e + kVToRed V, all in single
// precision. The encoder inverts it with the same constants.
inline constexpr float kLumaOffset = 112.0f;
inline constexpr float kLumaGain = 1.164f;
inline constexpr float kUToBlue = 2.018f;
inline constexpr float kUToGreen = 0.391f;
inline constexpr float kVToGreen = 0.813f;
inline constexpr float kVToRed = 1.596f;

// The planes' values as BT.601 samples, both ways: a value c (Y, U or V) plus
// kSampleOffset is the 8-bit Y', Cb or Cr of the conversion, since
// (Y + kLumaOffset) * kLumaGain is 1.164 (Y' - 16); the decoder writes it
// times 2^(bits - 8), rounded, and the encoder reads a sample back as
// sample / 2^(bits - 8) - kSampleOffset, the exact inverse.
inline constexpr float kSampleOffset = 128.0f;
static_assert(kLumaOffset + 16.0f == kSampleOffset);

}  // namespace morvel
