// Fields for the decoding tests: pictures of Y, U and V planes coded by our
// encoder at settings that fix what it writes, and fields of constant planes
// stated band by band with the field writer.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "encode/encoder.h"
#include "fielddecode/headers.h"
#include "format/layout.h"

namespace morvel::test {

// A picture in the form of the decoder's planes: Y rows of `width` samples,
// U and V rows of (width + 1) / 2, `rows` rows each; Y and the chroma
// centred on zero as the colour conversion expects.
struct PlanePicture {
    int32_t width = 0;
    int32_t rows = 0;
    std::vector<float> y, u, v;
};

// Gradients, texture, hard-edged shapes and noise: what a camera field holds.
PlanePicture make_test_picture(int32_t width, int32_t rows, uint32_t seed);
// Gradients and slow waves only: what a reduced picture shows nearly as the
// full picture sampled at its positions.
PlanePicture make_smooth_picture(int32_t width, int32_t rows, uint32_t seed);

// Encoder settings that fix what the encoder writes for the tests: the bin
// width (8 fraction bits) of the bands of each level, 0 (the finest) to 5,
// and rounding to nearest; the coder picks each band's cheaper mode.
encode::EncoderSettings level_settings(const std::array<uint16_t, 6> &bin_width_q8);
// Coarser bins for finer levels.
encode::EncoderSettings realistic_settings();
// Fine enough that a decoded picture is the original to within a colour level
// or two.
encode::EncoderSettings fine_settings();

// The picture coded by our encoder: one field, or for a full-frame size two
// (the picture's rows 1, 3, 5, ... counted from 0 at the top first); no
// words for a size the encoder refuses.
encode::EncodedPicture encode_planes(const PlanePicture &picture, const encode::EncoderSettings &settings);
// The words of one of its fields.
std::vector<uint32_t> field_words(const encode::EncodedPicture &picture, size_t field);

// Where the bands of a written field begin: band_start[p] is the index of
// the first word of the p-th band in decoding order (its delimiter, or for
// the first band its header word).
using BandStarts = std::vector<size_t>;

// What a stated field holds in one band: its band code (129 to 132 with
// data, 143 absent), its bin width (8 fraction bits) and its coefficients.
struct StatedBand {
    uint32_t code = BAND_CODE_ABSENT;
    uint32_t bin_width_q8 = 0;
    std::vector<int16_t> coefficients;
    bool end_of_band = false;  // mode 1: trailing zeros as the end-of-band symbol
};

// A field of a width x height picture (a full-frame size: one of its two
// fields), band by band in decoding order with the field writer: band n holds
// what content(n, its place in the decoder's layout) gives; bands of levels
// the size leaves out are written absent.
std::vector<uint32_t> stated_field(uint32_t width, uint32_t height,
                                   const std::function<StatedBand(int32_t, const SubbandDescriptor &)> &content,
                                   BandStarts *band_starts = nullptr);

// A field whose only present bands are the three low bands, every
// coefficient of component c equal to value[c], bin width 1: the synthesised
// planes are these constants to within float rounding.
std::vector<uint32_t> constant_field(uint32_t width, uint32_t height, const int16_t (&value)[3],
                                     BandStarts *band_starts = nullptr);

// Two fields one after the other, as a full frame carries them.
std::vector<uint32_t> concat(const std::vector<uint32_t> &a, const std::vector<uint32_t> &b);

}  // namespace morvel::test
