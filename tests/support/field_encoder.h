// Whole compressed fields for tests and benchmarks: a picture taken apart by
// the forward transform, quantised and written with the field writer, or a
// field of constant planes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "decode/decoder_state.h"

namespace morvel::test {

// A picture in the form of the decoder's planes: Y rows of `width` samples,
// U and V rows of (width + 1) / 2, `rows` rows each; Y and the chroma
// centred on zero as the colour conversion expects.
struct PlanePicture {
    int32_t width = 0;
    int32_t rows = 0;
    std::vector<float> y, u, v;
};

// A picture of zeros.
PlanePicture blank_picture(int32_t width, int32_t rows);

// Gradients, texture, hard-edged shapes and noise: what a camera field holds.
PlanePicture make_test_picture(int32_t width, int32_t rows, uint32_t seed);
// Gradients and slow waves only: what a reduced picture shows nearly as the
// full picture sampled at its positions.
PlanePicture make_smooth_picture(int32_t width, int32_t rows, uint32_t seed);

// The bin width (8 fraction bits) and coding mode of the bands of each level.
struct BandCoding {
    uint32_t bin_width_q8[6];
    int32_t coding_mode[6];
    bool end_of_band;  // mode 1: trailing zeros as the end-of-band symbol
};

// Coarser bins for finer levels, mode 1 where zero runs are long.
BandCoding realistic_coding();
// Fine enough that a decoded picture is the original to within a colour level.
BandCoding fine_coding();

// Where the bands of a written field begin: band_start[p] is the index of
// the first word of the p-th band in decoding order (its delimiter, or for
// the first band its header word).
using BandStarts = std::vector<size_t>;

// One field of the picture, laid out as the decoder lays out the size
// width x height (a full-frame size: one field of half its rows, which is
// what the picture must hold). Bands of omitted levels are written absent.
std::vector<uint32_t> encode_picture_field(const PlanePicture &picture, uint32_t width, uint32_t height,
                                           const BandCoding &coding, BandStarts *band_starts = nullptr);

// A field whose only present bands are the three low bands, every
// coefficient of component c equal to value[c], bin width 1: the synthesised
// planes are these constants to within float rounding.
std::vector<uint32_t> constant_field(uint32_t width, uint32_t height, const int16_t (&value)[3],
                                     BandStarts *band_starts = nullptr);

// Two fields one after the other, as a full frame carries them.
std::vector<uint32_t> concat(const std::vector<uint32_t> &a, const std::vector<uint32_t> &b);

}  // namespace morvel::test
