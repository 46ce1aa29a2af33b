/*
 * Builds compressed fields for decoding tests along two paths. Synthetic float planes go through
 * the encoder under fixed settings, and the words of one field are then copied out of the result.
 * Stated fields skip the encoder: the geometry and band layout are worked out for the size, a
 * callback supplies the contents of the bands, and the field writer emits them in decoding order,
 * optionally noting where they begin. The pictures depend only on their size and seed, so a test
 * can be repeated.
 */
#include "tests/support/fields.h"

#include <cmath>

#include "encode/field_writer.h"
#include "fielddecode/field.h"
#include "format/geometry.h"
#include "format/layout.h"

namespace morvel::test {
namespace {

// The index the next band's first word will have: a band header starts on
// a word boundary.
size_t next_band_start(const FieldWriter &writer) {
    // A partly filled word is still to be flushed, so it counts as one more: 10 finished words
    // with 5 bits pending give index 11, with none pending 10.
    return writer.out.words.size() + (writer.out.pending_bits > 0 ? 1 : 0);
}

void note_band_start(const FieldWriter &writer, BandStarts *band_starts) {
    if (band_starts != nullptr) band_starts->push_back(next_band_start(writer));
}

PlanePicture blank_picture(int32_t width, int32_t rows) {
    PlanePicture p;
    p.width = width;
    p.rows = rows;
    // Chroma width rounds up so that an odd last column keeps its sample: width 5 gives 3. The
    // resized planes start as zeros.
    const int32_t cw = (width + 1) / 2;
    p.y.resize(static_cast<size_t>(width * rows));
    p.u.resize(static_cast<size_t>(cw * rows));
    p.v.resize(static_cast<size_t>(cw * rows));
    return p;
}

}  // namespace

PlanePicture make_test_picture(int32_t width, int32_t rows, uint32_t seed) {
    PlanePicture p = blank_picture(width, rows);
    const int32_t cw = (width + 1) / 2;
    uint32_t noise = seed * 2654435761u + 1;
    // A linear congruential generator modulo 2^32. Its upper 24 bits fit a float exactly and give
    // values from -0.5 up to but not including 0.5. The draws run in sequence through Y, then U
    // and V of a row, so adding or reordering calls changes the rest of the picture.
    auto next_noise = [&] {
        noise = noise * 1664525u + 1013904223u;
        return static_cast<float>(noise >> 8) / 16777216.0f - 0.5f;
    };
    const float phase = 0.37f * static_cast<float>(seed % 11);
    for (int32_t r = 0; r < rows; ++r) {
        for (int32_t c = 0; c < width; ++c) {
            const float fx = static_cast<float>(c) / static_cast<float>(width);
            const float fy = static_cast<float>(r) / static_cast<float>(rows);
            float y = -60.0f + 110.0f * fx * (1.0f - 0.4f * fy);
            y += 18.0f * std::sin(0.21f * static_cast<float>(c) + phase) * std::cos(0.13f * static_cast<float>(r));
            if (fx > 0.3f && fx < 0.55f && fy > 0.2f && fy < 0.6f) y += 45.0f;  // a bright box
            // Integer division makes cells 24 samples wide and 16 rows high. At width 120, column
            // 96 gives 4: in row 0 the sum is 4 and the sample is darkened, in row 16 it is 5 and
            // the sample is left as it is.
            if ((c / 24 + r / 16) % 2 == 0 && fx > 0.7f) y -= 30.0f;            // a checkered panel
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

PlanePicture make_smooth_picture(int32_t width, int32_t rows, uint32_t seed) {
    PlanePicture p = blank_picture(width, rows);
    const int32_t cw = (width + 1) / 2;
    // The seed acts only through this phase, so seeds equal modulo 7, such as 1 and 8, give the
    // same picture.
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

encode::EncoderSettings level_settings(const std::array<uint16_t, 6> &bin_width_q8) {
    encode::EncoderSettings settings;
    encode::BandWidths widths{};
    // Widths are stated per level but the encoder takes them per band, so bands of the same level
    // share one value.
    for (int band = 0; band < kBandCount; ++band) widths[band] = bin_width_q8[band_level(band)];
    settings.bin_widths = widths;
    settings.rounding = encode::kRoundToNearest;
    return settings;
}

encode::EncoderSettings realistic_settings() {
    // With 8 fraction bits these run from 2.0 at level 0 down to 0.5 at level 5.
    return level_settings({512, 384, 320, 256, 192, 128});
}

encode::EncoderSettings fine_settings() {
    // 16 / 256 is a bin width of 1/16 at each level.
    return level_settings({16, 16, 16, 16, 16, 16});
}

encode::EncodedPicture encode_planes(const PlanePicture &picture, const encode::EncoderSettings &settings) {
    // The view only points into the picture's vectors, and the strides count samples, not bytes.
    encode::YuvView view;
    view.y = picture.y.data();
    view.u = picture.u.data();
    view.v = picture.v.data();
    view.width = picture.width;
    view.height = picture.rows;
    view.y_stride = static_cast<size_t>(picture.width);
    view.chroma_stride = static_cast<size_t>((picture.width + 1) / 2);
    // A picture the encoder refuses gives no words, which no test decodes.
    encode::EncodedPicture out;
    // Resetting the result drops whatever a failed call may have left in it.
    if (encode::encode_picture(view, settings, out) != encode::EncodeStatus::kOk) out = {};
    return out;
}

std::vector<uint32_t> field_words(const encode::EncodedPicture &picture, size_t field) {
    const encode::FieldReport &f = picture.fields.at(field);
    // first_word counts from the start of the whole picture's words, so the second field of a full
    // frame is cut out at its own offset. The returned vector is a copy and does not depend on the
    // picture.
    const auto first = picture.words.begin() + static_cast<std::ptrdiff_t>(f.first_word);
    return std::vector<uint32_t>(first, first + static_cast<std::ptrdiff_t>(f.word_count));
}

std::vector<uint32_t> stated_field(uint32_t width, uint32_t height,
                                   const std::function<StatedBand(int32_t, const SubbandDescriptor &)> &content,
                                   BandStarts *band_starts) {
    if (band_starts != nullptr) band_starts->clear();
    PictureGeometry geometry{};
    select_geometry(width, height, geometry);
    SubbandLayout layout;
    // The layout gives the callback the band sizes it needs to supply the right number of
    // coefficients.
    build_subband_layout(plane_geometry(static_cast<int32_t>(width), static_cast<int32_t>(height), geometry.full_frame),
                         geometry.omitted_levels, layout);
    FieldWriter writer;
    writer.field_header();
    for (int32_t p = 0; p < kBandCount; ++p) {
        // The position has to be noted before the band is written, since afterwards the writer
        // stands at the next one.
        note_band_start(writer, band_starts);
        // p counts positions in the stream, while b is the band's index in the layout; the
        // callback receives b.
        const int32_t b = DECODE_ORDER[p];
        const SubbandDescriptor &band = layout.bands[b];
        // For omitted levels the callback is not called, and the default StatedBand, coded absent
        // with no coefficients, is written instead.
        const StatedBand stated = band.level < geometry.omitted_levels ? StatedBand{} : content(b, band);
        writer.band(stated.code, stated.bin_width_q8, stated.coefficients.data(),
                    static_cast<int32_t>(stated.coefficients.size()), stated.end_of_band);
    }
    return writer.words();
}

std::vector<uint32_t> constant_field(uint32_t width, uint32_t height, const int16_t (&value)[3],
                                     BandStarts *band_starts) {
    return stated_field(
        width, height,
        [&](int32_t b, const SubbandDescriptor &band) {
            StatedBand stated;
            // Bands 39, 40 and 41 leave remainders 0, 1 and 2 modulo 3, which pick the values for
            // Y, U and V. Lower bands keep the absent default. The width 256 is 1.0 with 8
            // fraction bits.
            if (b >= 39) {
                stated.code = BAND_CODE_MODE0;
                stated.bin_width_q8 = 256;
                stated.coefficients.assign(static_cast<size_t>(band.width * band.height), value[b % 3]);
            }
            return stated;
        },
        band_starts);
}

std::vector<uint32_t> concat(const std::vector<uint32_t> &a, const std::vector<uint32_t> &b) {
    // Appending to a copy leaves both inputs unchanged and also works when a and b are the same
    // vector.
    std::vector<uint32_t> words = a;
    words.insert(words.end(), b.begin(), b.end());
    return words;
}

}  // namespace morvel::test
