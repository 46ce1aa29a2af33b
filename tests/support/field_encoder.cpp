/*
 * Makes synthetic pictures and turns them into field word streams for decoding. A picture's planes
 * are copied into a layout prepared by the decoder's own code, analysed into subbands, quantised,
 * and written band by band in DECODE_ORDER. The constant field skips the picture and writes chosen
 * values straight into the last bands. In both streams each band gets an entry, absent ones too,
 * so the recorded band starts line up with positions in the decode order.
 */
#include "tests/support/field_encoder.h"

#include <cmath>
#include <memory>

#include "decode/convert.h"
#include "encode/field_writer.h"
#include "fielddecode/field.h"
#include "reconstruct/geometry.h"
#include "reconstruct/layout.h"
#include "tests/support/wavelet_analysis.h"

namespace morvel::test {
namespace {

// The index the next band's first word will have: a band header starts on
// a word boundary.
size_t next_band_start(const FieldWriter &writer) {
    // Ten full words with 5 bits pending give 11, because the partial word is filled up first;
    // with nothing pending the answer is 10.
    return writer.out.words.size() + (writer.out.pending_bits > 0 ? 1 : 0);
}

// Must run before the band is written, since it looks at where the writer stands now. A null list
// means the caller does not want the positions.
void note_band_start(const FieldWriter &writer, BandStarts *band_starts) {
    if (band_starts != nullptr) band_starts->push_back(next_band_start(writer));
}

}  // namespace

PlanePicture blank_picture(int32_t width, int32_t rows) {
    PlanePicture p;
    p.width = width;
    p.rows = rows;
    // Chroma has half the width, rounded up, but all the rows: a width of 5 gives 3 chroma
    // columns.
    const int32_t cw = (width + 1) / 2;
    p.y.resize(static_cast<size_t>(width * rows));
    p.u.resize(static_cast<size_t>(cw * rows));
    p.v.resize(static_cast<size_t>(cw * rows));
    return p;
}

PlanePicture make_test_picture(int32_t width, int32_t rows, uint32_t seed) {
    PlanePicture p = blank_picture(width, rows);
    const int32_t cw = (width + 1) / 2;
    // Unsigned arithmetic wraps by definition, so a seed gives the same noise sequence on each
    // run.
    uint32_t noise = seed * 2654435761u + 1;
    auto next_noise = [&] {
        noise = noise * 1664525u + 1013904223u;
        // The shift leaves 24 bits, which a float holds exactly; dividing by 2^24 and subtracting
        // a half gives values from -0.5 up to just below 0.5.
        return static_cast<float>(noise >> 8) / 16777216.0f - 0.5f;
    };
    // The phase repeats every 11 seeds, but the noise still tells seeds 0 and 11 apart.
    const float phase = 0.37f * static_cast<float>(seed % 11);
    for (int32_t r = 0; r < rows; ++r) {
        for (int32_t c = 0; c < width; ++c) {
            const float fx = static_cast<float>(c) / static_cast<float>(width);
            const float fy = static_cast<float>(r) / static_cast<float>(rows);
            // The ramp starts at -60 on the left and nears 50 at the top right but only about 6 at
            // the bottom right, so it varies in both directions.
            float y = -60.0f + 110.0f * fx * (1.0f - 0.4f * fy);
            y += 18.0f * std::sin(0.21f * static_cast<float>(c) + phase) * std::cos(0.13f * static_cast<float>(r));
            if (fx > 0.3f && fx < 0.55f && fy > 0.2f && fy < 0.6f) y += 45.0f;  // a bright box
            if ((c / 24 + r / 16) % 2 == 0 && fx > 0.7f) y -= 30.0f;            // a checkered panel
            // Samples share one noise sequence, a row of y first and then u and v in turn, so an
            // added or moved draw changes the rest of the picture.
            y += 6.0f * next_noise();
            p.y[static_cast<size_t>(r * width + c)] = y;
        }
        for (int32_t c = 0; c < cw; ++c) {
            const float fx = static_cast<float>(c) / static_cast<float>(cw);
            const float fy = static_cast<float>(r) / static_cast<float>(rows);
            p.u[static_cast<size_t>(r * cw + c)] = 40.0f * (fx - 0.5f) + 3.0f * next_noise();
            p.v[static_cast<size_t>(r * cw + c)] =
                35.0f * std::sin(3.0f * fy + phase) - (fx > 0.3f && fx < 0.55f ? 25.0f : 0.0f) + 3.0f * next_noise();
        }
    }
    return p;
}

// Has no edges and no noise, so nearly all its content is slow change. The seed only sets the
// phase, which makes seeds that are equal modulo 7 give identical pictures.
PlanePicture make_smooth_picture(int32_t width, int32_t rows, uint32_t seed) {
    PlanePicture p = blank_picture(width, rows);
    const int32_t cw = (width + 1) / 2;
    const float phase = 0.5f * static_cast<float>(seed % 7);
    for (int32_t r = 0; r < rows; ++r) {
        const float fy = static_cast<float>(r) / static_cast<float>(rows);
        for (int32_t c = 0; c < width; ++c) {
            const float fx = static_cast<float>(c) / static_cast<float>(width);
            p.y[static_cast<size_t>(r * width + c)] = -50.0f + 100.0f * fx + 30.0f * std::sin(2.0f * fy + phase);
        }
        for (int32_t c = 0; c < cw; ++c) {
            const float fx = static_cast<float>(c) / static_cast<float>(cw);
            p.u[static_cast<size_t>(r * cw + c)] = 30.0f * std::cos(2.5f * fx + phase) - 10.0f * fy;
            p.v[static_cast<size_t>(r * cw + c)] = 25.0f * fy - 20.0f * fx;
        }
    }
    return p;
}

BandCoding realistic_coding() {
    // Bin widths are in 256ths and indexed by band level: 512 is a bin of 2.0 at level 0, 128 one
    // of 0.5 at level 5. Levels 0 to 3 use mode 1, the others mode 0.
    return {{512, 384, 320, 256, 192, 128}, {1, 1, 1, 1, 0, 0}, true};
}

BandCoding fine_coding() {
    // A bin of 16/256 is 1/16, so rounding moves a coefficient by at most about 1/32. The limit of
    // 30000 bins then lies at 1875.
    return {{16, 16, 16, 16, 16, 16}, {0, 0, 0, 0, 0, 0}, false};
}

std::vector<uint32_t> encode_picture_field(const PlanePicture &picture, uint32_t width, uint32_t height,
                                           const BandCoding &coding, BandStarts *band_starts) {
    if (band_starts != nullptr) band_starts->clear();
    auto state = std::make_unique<DecoderState>();
    // Fills in the geometry and band layout that everything below reads, so it has to come first.
    prepare_for_picture(*state, width, height);
    const PlaneGeometry &g = state->plane_geometry;
    const int32_t w = g.width, rows = g.plane_rows, cw = (w + 1) / 2;
    // The three planes lie back to back in one zeroed buffer, and the band loop depends on that.
    // Where the picture is smaller than the planes the zeros remain; where it is larger the rest
    // is cut off.
    std::vector<float> buffer(static_cast<size_t>(3 * g.plane_size), 0.0f);
    const CoefficientPlanes planes{buffer.data(), buffer.data() + g.plane_size, buffer.data() + 2 * g.plane_size};
    for (int32_t r = 0; r < rows && r < picture.rows; ++r) {
        for (int32_t c = 0; c < w && c < picture.width; ++c)
            planes.y[r * w + c] = picture.y[static_cast<size_t>(r * picture.width + c)];
        // The picture's chroma rows have their own width, which may differ from that of the
        // planes, so source and target need separate strides.
        const int32_t pcw = (picture.width + 1) / 2;
        for (int32_t c = 0; c < cw && c < pcw; ++c) {
            planes.u[r * cw + c] = picture.u[static_cast<size_t>(r * pcw + c)];
            planes.v[r * cw + c] = picture.v[static_cast<size_t>(r * pcw + c)];
        }
    }
    // Replaces the samples in the buffer with subband coefficients, which the loop below then
    // quantises.
    analyse_planes(*state, planes);

    FieldWriter writer;
    writer.field_header();
    std::vector<int16_t> q;
    for (int32_t p = 0; p < kBandCount; ++p) {
        note_band_start(writer, band_starts);
        const SubbandDescriptor &band = state->layout.bands[DECODE_ORDER[p]];
        // An omitted level still gets an entry, without coefficients, so later bands keep their
        // place in the order.
        if (band.level < state->geometry.omitted_levels) {
            writer.band(BAND_CODE_ABSENT, 0, nullptr, 0);
            continue;
        }
        const int32_t mode = coding.coding_mode[band.level];
        const uint32_t bin_q8 = coding.bin_width_q8[band.level];
        const float bin = static_cast<float>(bin_q8) / 256.0f;
        // The limit is in bins, not in coefficient units. Both values are below 32767, so the cast
        // to int16_t cannot overflow.
        const float limit = mode == 1 ? 8736.0f : 30000.0f;
        q.assign(static_cast<size_t>(band.width * band.height), 0);
        // The offset counts from the start of the y plane for chroma bands too, which works
        // because u and v follow y in the same buffer.
        const float *plane = planes.y + band.plane_offset;
        for (int32_t j = 0; j < band.height; ++j)
            for (int32_t i = 0; i < band.width; ++i) {
                // In the default rounding mode halves go to the even neighbour: a coefficient of 5
                // with a bin of 2.0 is 2.5 and becomes 2.
                float v = std::nearbyint(plane[(band.y + j) * band.stride + band.x + i] / bin);
                v = v > limit ? limit : v < -limit ? -limit : v;
                q[static_cast<size_t>(j * band.width + i)] = static_cast<int16_t>(v);
            }
        writer.band(mode == 1 ? BAND_CODE_MODE1 : BAND_CODE_MODE0, bin_q8, q.data(), static_cast<int32_t>(q.size()),
                    coding.end_of_band);
    }
    return writer.words();
}

std::vector<uint32_t> constant_field(uint32_t width, uint32_t height, const int16_t (&value)[3],
                                     BandStarts *band_starts) {
    if (band_starts != nullptr) band_starts->clear();
    auto state = std::make_unique<DecoderState>();
    prepare_for_picture(*state, width, height);
    FieldWriter writer;
    writer.field_header();
    std::vector<int16_t> q;
    for (int32_t p = 0; p < kBandCount; ++p) {
        note_band_start(writer, band_starts);
        const int32_t b = DECODE_ORDER[p];
        // The test is on the band's index b, not on its position p in the decode order. Bands
        // below 39 are written as absent.
        if (b < 39) {
            writer.band(BAND_CODE_ABSENT, 0, nullptr, 0);
            continue;
        }
        const SubbandDescriptor &band = state->layout.bands[b];
        // The remainder picks the value: band 39 takes value[0], 40 takes value[1] and 41 takes
        // value[2]. The bin width of 256 below is 1.0, so the numbers stand for themselves.
        q.assign(static_cast<size_t>(band.width * band.height), value[b % 3]);
        writer.band(BAND_CODE_MODE0, 256, q.data(), static_cast<int32_t>(q.size()));
    }
    return writer.words();
}

// Joins at a word boundary, so the second stream starts at index a.size() and its own band starts
// must be shifted by that much.
std::vector<uint32_t> concat(const std::vector<uint32_t> &a, const std::vector<uint32_t> &b) {
    std::vector<uint32_t> words = a;
    words.insert(words.end(), b.begin(), b.end());
    return words;
}

}  // namespace morvel::test
