// The C interface's decode into Y, U and V planes: the decoder's own planes as
// samples at the scale the header defines, bit for bit, for every sample size,
// at the caller's strides and nothing outside them; both fields of a full
// frame in their rows; refusals that leave the planes untouched.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdint>
#include <vector>

#include "decode/convert.h"
#include "libmorvel.h"
#include "reconstruct/bitmap.h"
#include "reconstruct/samples.h"
#include "tests/support/fields.h"

namespace {

// Synthetic pictures are encoded to words, decoded through the C interface into caller-owned
// planes, and compared with a second decoding of the same words. That second result is either the
// library's internal planes, sample by sample, or the RGB bitmap, after the test has converted the
// planes itself. Planes supplies buffers prefilled with kFill, so a byte that no longer holds that
// value shows where a decode wrote. The refusal test spoils one part of a valid description at a
// time and then looks for that fill everywhere.
constexpr uint8_t kFill = 0xA5;

// Owns one handle for its lifetime. A temporary, as in Decoder().handle, lives until the end of
// the full expression, so the handle outlasts the decode call it is passed to.
struct Decoder {
    morvel_decoder *handle = morvel_decoder_create();
    ~Decoder() { morvel_decoder_destroy(handle); }
};

std::vector<uint32_t> words_of(uint32_t width, uint32_t height, uint32_t seed) {
    return morvel::test::encode_planes(
               morvel::test::make_test_picture(static_cast<int32_t>(width), static_cast<int32_t>(height), seed),
               morvel::test::realistic_settings())
        .words;
}

// Planes of the given layout, every byte kFill, with `pad` bytes past each row.
struct Planes {
    // Points into the vectors below, so it is usable only while this object lives and they are not
    // resized.
    morvel_planes p{};
    std::vector<uint8_t> y, u, v;
    Planes(uint32_t width, uint32_t height, uint32_t bits, size_t pad) {
        // EXPECT rather than ASSERT, because a constructor cannot hold the return statement that
        // ASSERT expands to.
        EXPECT_EQ(morvel_planes_layout(width, height, bits, &p), MORVEL_OK);
        // The layout gives packed strides, so the padding is added on top: 45 samples at 10 bits
        // take 90 bytes, and a pad of 6 makes 96. For two-byte samples the pad must be even, since
        // odd strides are refused.
        p.y_stride += pad;
        p.u_stride += pad;
        p.v_stride += pad;
        // U and V get as many rows as Y; chroma is halved only across the width.
        y.assign(p.y_stride * height, kFill);
        u.assign(p.u_stride * height, kFill);
        v.assign(p.v_stride * height, kFill);
        // Taken only after the assigns, which allocate the storage.
        p.y = y.data();
        p.u = u.data();
        p.v = v.data();
        p.y_size = y.size();
        p.u_size = u.size();
        p.v_size = v.size();
    }
    // Sample x of row r (from the top) of a plane.
    uint32_t at(const std::vector<uint8_t> &plane, size_t stride, uint32_t r, uint32_t x) const {
        // Strides count bytes, so the row is found in bytes and x is scaled by the sample size
        // afterwards.
        const uint8_t *row = plane.data() + r * stride;
        if (p.bits == 8) return row[x];
        uint16_t s;
        std::memcpy(&s, row + 2 * x, 2);
        return s;
    }
};

TEST(ApiPlanes, ASingleFieldGivesTheDecodersOwnPlanesAsSamplesAtEverySize) {
    // The odd widths 719, 45 and 7 make the chroma width round up: 45 pixels need 23 samples.
    struct Case {
        uint32_t width, height;
    } const cases[] = {{360, 288}, {45, 36}, {721 - 2, 300}, {7, 6}};
    for (const Case &c : cases) {
        const std::vector<uint32_t> words = words_of(c.width, c.height, c.width);
        // The library's own planes: they stay in the state after a single field.
        const morvel::DecoderStateHandle state = morvel::make_decoder_state();
        // Must agree with the depth used to size the bitmap on the next line.
        morvel::set_output_depth(*state, 24);
        std::vector<uint8_t> bitmap(morvel::bitmap_row_size(c.width, 24) * c.height);
        ASSERT_EQ(morvel::decode_with_outcome(*state, words.data(), bitmap.data(),
                                              static_cast<uint32_t>(words.size() * 4), {c.width, c.height}, 0)
                      .status,
                  morvel::DecodeStatus::decoded);
        const morvel::CoefficientPlanes own = state->planes;
        const uint32_t chroma = (c.width + 1) / 2;
        for (const uint32_t bits : {8u, 10u, 16u}) {
            SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " at " << bits << " bits");
            Planes out(c.width, c.height, bits, 6);
            morvel_decode_params params;
            morvel_decode_params_init(&params);
            params.width = c.width;
            params.height = c.height;
            // The words are host uint32_t values, not bytes in a fixed order.
            params.word_order = MORVEL_WORDS_NATIVE;
            morvel_outcome outcome;
            ASSERT_EQ(morvel_decode_planes(Decoder().handle, words.data(), words.size() * 4, &params, &out.p, &outcome),
                      MORVEL_OK);
            EXPECT_EQ(outcome.bitmap_written, 1);
            const size_t sample = bits == 8 ? 1 : 2;
            // Mismatches are counted, so a bad decode gives one failure per case instead of one
            // per sample.
            int wrong = 0;
            for (uint32_t r = 0; r < c.height; ++r) {
                // The library's own planes are packed, with rows c.width or chroma samples apart,
                // while the output rows are a padded byte stride apart.
                for (uint32_t x = 0; x < c.width; ++x)
                    wrong += out.at(out.y, out.p.y_stride, r, x) != morvel::sample_of(own.y[r * c.width + x], bits);
                for (uint32_t x = 0; x < chroma; ++x) {
                    wrong += out.at(out.u, out.p.u_stride, r, x) != morvel::sample_of(own.u[r * chroma + x], bits);
                    wrong += out.at(out.v, out.p.v_stride, r, x) != morvel::sample_of(own.v[r * chroma + x], bits);
                }
                // The bytes past each row's samples keep what they held.
                for (size_t b = c.width * sample; b < out.p.y_stride; ++b) wrong += out.y[r * out.p.y_stride + b] != kFill;
                for (size_t b = chroma * sample; b < out.p.u_stride; ++b) wrong += out.u[r * out.p.u_stride + b] != kFill;
            }
            EXPECT_EQ(wrong, 0);
        }
    }
}

// The header's scale, read back and converted as it says, gives the bitmap's
// colours within the rounding of 16-bit samples: rows, fields and chroma pairs
// in their places.
void expect_planes_convert_to_bitmap(const std::vector<uint32_t> &words, uint32_t width, uint32_t height,
                                     morvel_status expected) {
    morvel_decode_params params;
    morvel_decode_params_init(&params);
    params.width = width;
    params.height = height;
    params.word_order = MORVEL_WORDS_NATIVE;
    morvel_picture_layout layout;
    // The ASSERTs here leave only this helper; the calling test goes on to its next picture.
    ASSERT_EQ(morvel_decode_layout(&params, &layout), MORVEL_OK);
    std::vector<uint8_t> rgb(layout.buffer_size);
    Decoder decoder;
    // The expected status may be other than MORVEL_OK and the pixels are still compared, as with a
    // missing second field.
    ASSERT_EQ(morvel_decode(decoder.handle, words.data(), words.size() * 4, &params, rgb.data(), rgb.size(), nullptr),
              expected);
    Planes out(width, height, 16, 0);
    ASSERT_EQ(morvel_decode_planes(decoder.handle, words.data(), words.size() * 4, &params, &out.p, nullptr), expected);
    int largest = 0;
    for (uint32_t r = 0; r < height; ++r) {
        for (uint32_t x = 0; x < width; ++x) {
            // Dividing by 256 brings 16-bit samples to the 8-bit scale: 4096 becomes 16, which is
            // black for Y.
            const double y = out.at(out.y, out.p.y_stride, r, x) / 256.0;
            // Two neighbouring pixels share a chroma sample: x = 6 and x = 7 both read sample 3.
            const double cb = out.at(out.u, out.p.u_stride, r, x / 2) / 256.0;
            const double cr = out.at(out.v, out.p.v_stride, r, x / 2) / 256.0;
            const double e = 1.164 * (y - 16);
            // Blue, green, red, the byte order of the bitmap's pixels.
            const double colour[3] = {e + 2.018 * (cb - 128), e - 0.391 * (cb - 128) - 0.813 * (cr - 128),
                                      e + 1.596 * (cr - 128)};
            for (int k = 0; k < 3; ++k) {
                // The bitmap's colours are taken to lie in 1 to 254, so black (Y 16, chroma 128)
                // gives 0 and is raised to 1.
                const int ours = static_cast<int>(std::lround(std::fmin(254, std::fmax(1, colour[k]))));
                largest = std::max(largest, std::abs(ours - rgb[r * layout.stride + 3 * x + k]));
            }
        }
    }
    EXPECT_LE(largest, 1);
}

TEST(ApiPlanes, AFullFramesFieldsTakeTheirRowsAsInTheBitmap) {
    const std::vector<uint32_t> frame = words_of(720, 576, 9);
    expect_planes_convert_to_bitmap(frame, 720, 576, MORVEL_OK);
    // Without its second field, the even rows repeat the odd rows below.
    const std::vector<uint32_t> first = morvel::test::field_words(
        morvel::test::encode_planes(morvel::test::make_test_picture(720, 576, 9), morvel::test::realistic_settings()),
        0);
    expect_planes_convert_to_bitmap(first, 720, 576, MORVEL_SECOND_FIELD_MISSING);
    // Odd in both directions: the last column, x = 44, has chroma sample 22 to itself.
    expect_planes_convert_to_bitmap(words_of(45, 31, 4), 45, 31, MORVEL_OK);
}

TEST(ApiPlanes, RefusalsLeaveThePlanesUntouched) {
    const std::vector<uint32_t> words = words_of(90, 72, 2);
    morvel_decode_params params;
    morvel_decode_params_init(&params);
    params.type = 3;
    params.word_order = MORVEL_WORDS_NATIVE;
    // Each entry breaks one rule of a valid 10-bit description with strides 184, 94 and 94. The
    // last row needs only its samples, not its padding, so V needs 94 * 71 + 90 = 6764 bytes and
    // the last case offers 6763.
    struct Case {
        const char *what;
        void (*spoil)(morvel_planes &);
        morvel_status status;
    } const cases[] = {
        {"7 bits", [](morvel_planes &p) { p.bits = 7; }, MORVEL_ERROR_BAD_ARGUMENT},
        {"17 bits", [](morvel_planes &p) { p.bits = 17; }, MORVEL_ERROR_BAD_ARGUMENT},
        {"no U plane", [](morvel_planes &p) { p.u = nullptr; }, MORVEL_ERROR_NULL_POINTER},
        {"a Y stride shorter than a row", [](morvel_planes &p) { p.y_stride = 2 * 90 - 2; }, MORVEL_ERROR_BAD_STRIDE},
        {"an odd stride of 16-bit samples", [](morvel_planes &p) { p.v_stride += 1; }, MORVEL_ERROR_BAD_STRIDE},
        {"an odd address of 16-bit samples",
         [](morvel_planes &p) {
             p.y = static_cast<uint8_t *>(p.y) + 1;
             // Keeps the size true to the moved pointer. The 13247 bytes left still exceed the
             // 13244 needed, so only the odd address can cause the refusal.
             p.y_size -= 1;
         },
         MORVEL_ERROR_BAD_ARGUMENT},
        {"a V buffer one byte short of its last row",
         [](morvel_planes &p) { p.v_size = p.v_stride * 71 + 45 * 2 - 1; },
         MORVEL_ERROR_BUFFER_TOO_SMALL},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Planes out(90, 72, 10, 4);
        // The copy shares the buffers of out, so spoiling it alters the description but not the
        // bytes checked below.
        morvel_planes spoilt = out.p;
        c.spoil(spoilt);
        morvel_outcome outcome;
        EXPECT_EQ(morvel_decode_planes(Decoder().handle, words.data(), words.size() * 4, &params, &spoilt, &outcome),
                  c.status);
        // The outcome is filled in on refusals too.
        EXPECT_EQ(outcome.status, c.status);
        for (const std::vector<uint8_t> *plane : {&out.y, &out.u, &out.v})
            EXPECT_EQ(std::count(plane->begin(), plane->end(), kFill), static_cast<std::ptrdiff_t>(plane->size()));
    }
    // This size is itself refused, as the next call shows, so the null pointer is reported ahead
    // of the bad size.
    EXPECT_EQ(morvel_planes_layout(5, 72, 8, nullptr), MORVEL_ERROR_NULL_POINTER);
    morvel_planes p;
    EXPECT_EQ(morvel_planes_layout(5, 72, 8, &p), MORVEL_ERROR_BAD_SIZE);
    EXPECT_EQ(morvel_planes_layout(45, 31, 10, &p), MORVEL_OK);
    // 45 samples of two bytes make 90; chroma has 23 samples, hence 46 bytes a row over 31 rows.
    EXPECT_EQ(p.y_stride, 90u);
    EXPECT_EQ(p.u_stride, 46u);
    EXPECT_EQ(p.v_size, 46u * 31);
}

}  // namespace
