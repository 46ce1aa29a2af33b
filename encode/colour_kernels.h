// The colour conversion's kernel: one row of RGB pixels to Y, U and V, for
// each instruction set and as the plain reference (platform/kernels.h says
// how the stages' kernels are laid out).
#pragma once

#include <cstdint>

#include "encode/colour.h"
#include "format/colour.h"
#include "platform/kernels.h"

namespace morvel::encode {

// Green = e - 0.391 (blue - e) / 2.018 - 0.813 (red - e) / 1.596, solved for
// e: the weights of red, green and blue in the luma term.
inline constexpr double kBlueShare = double{kUToGreen} / kUToBlue;
inline constexpr double kRedShare = double{kVToGreen} / kVToRed;
inline constexpr float kGreenWeight = static_cast<float>(1.0 / (1.0 + kBlueShare + kRedShare));
inline constexpr float kBlueWeight = static_cast<float>(kBlueShare / (1.0 + kBlueShare + kRedShare));
inline constexpr float kRedWeight = static_cast<float>(kRedShare / (1.0 + kBlueShare + kRedShare));
inline constexpr float kInverseLumaGain = static_cast<float>(1.0 / kLumaGain);
inline constexpr float kInverseUToBlue = static_cast<float>(1.0 / kUToBlue);
inline constexpr float kInverseVToRed = static_cast<float>(1.0 / kVToRed);
// A pixel whose U is du above the pair's shared one loses (2.018 - 0.391) du
// over its three channels when decoded with the shared U, and likewise
// (1.596 - 0.813) dv for V; its luma term gains a third of that, and du is
// half the difference of the pair's two U (so a sixth of it).
inline constexpr float kUCompensation = static_cast<float>((double{kUToBlue} - kUToGreen) / (6.0 * kLumaGain));
inline constexpr float kVCompensation = static_cast<float>((double{kVToRed} - kVToGreen) / (6.0 * kLumaGain));

// The `width` pixels at rgb (R, G, B each) to the row's Y samples and its
// (width + 1) / 2 U and V samples.
struct ColourKernels {
    void (*row)(const uint8_t *rgb, int32_t width, float *y, float *u, float *v);
};

// The kernels of one instruction set, which the processor must run.
ColourKernels colour_kernels_for(SimdLevel level);

// The kernels of this processor, chosen once.
inline const ColourKernels &colour_kernels() {
    return processor_kernels<ColourKernels, colour_kernels_for>();
}

// The plain row, pair by pair in single precision; the kernels convert the
// pixels that their vectors leave over with it.
void convert_row_ref(const uint8_t *rgb, int32_t width, float *y, float *u, float *v);
ColourKernels colour_kernels_ref();

// rgb_to_field with the kernels given.
void rgb_to_field(const ColourKernels &kernels, const RgbView &picture, int32_t first_row, int32_t row_step,
                  FieldPlanes &planes);

}  // namespace morvel::encode
