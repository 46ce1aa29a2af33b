// The plain colour conversion: the decoder's conversion solved for Y, U and
// V, pair by pair, in single precision. The rows of every instruction set
// give its bits.
#include "encode/colour_kernels.h"

namespace morvel::encode {

namespace {

// The pixels at rgb[0..2] and rgb[3..5].
void convert_pair(const uint8_t *rgb, float *y, float *u, float *v) {
    const float ra = rgb[0], ga = rgb[1], ba = rgb[2], rb = rgb[3], gb = rgb[4], bb = rgb[5];
    const float ea = kRedWeight * ra + kGreenWeight * ga + kBlueWeight * ba;
    const float eb = kRedWeight * rb + kGreenWeight * gb + kBlueWeight * bb;
    const float ua = (ba - ea) * kInverseUToBlue, ub = (bb - eb) * kInverseUToBlue;
    const float va = (ra - ea) * kInverseVToRed, vb = (rb - eb) * kInverseVToRed;
    const float d = (ua - ub) * kUCompensation + (va - vb) * kVCompensation;
    y[0] = ea * kInverseLumaGain - kLumaOffset + d;
    y[1] = eb * kInverseLumaGain - kLumaOffset - d;
    u[0] = (ua + ub) * 0.5f;
    v[0] = (va + vb) * 0.5f;
}

// The last pixel of an odd row, with a chroma sample of its own.
void convert_single(const uint8_t *rgb, float *y, float *u, float *v) {
    const float r = rgb[0], g = rgb[1], b = rgb[2];
    const float e = kRedWeight * r + kGreenWeight * g + kBlueWeight * b;
    y[0] = e * kInverseLumaGain - kLumaOffset;
    u[0] = (b - e) * kInverseUToBlue;
    v[0] = (r - e) * kInverseVToRed;
}

}  // namespace

void convert_row_ref(const uint8_t *rgb, int32_t width, float *y, float *u, float *v) {
    const int32_t pairs = width / 2;
    for (int32_t k = 0; k < pairs; ++k) convert_pair(rgb + 6 * k, y + 2 * k, u + k, v + k);
    if (width % 2) convert_single(rgb + 6 * pairs, y + 2 * pairs, u + pairs, v + pairs);
}

ColourKernels colour_kernels_ref() {
    return {convert_row_ref};
}

}  // namespace morvel::encode
