// Whole fields through the decode call, on states of the tests' own: known
// bitmaps for every picture type at every depth, both fields of a full
// frame, reduced types against their full frame, corrupted fields and what
// they leave in the bitmap, and two decoders on two threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "decode/convert.h"
#include "fielddecode/headers.h"
#include "tests/support/bitmaps.h"
#include "tests/support/fields.h"

namespace {

using morvel::DecodeOutcome;
using morvel::DecoderState;
using morvel::DecodeStatus;
using morvel::PixelBgr;
using morvel::test::concat;
using morvel::test::constant_field;
using morvel::test::encode_planes;
using morvel::test::field_words;

constexpr uint8_t kFill = 0xC5;  // bit 7 set: bit 15 of 16-bit pixels must stay set

// The constants of the two fields of a frame, and their colours.
constexpr int16_t kFirst[3] = {20, 10, -8};
constexpr int16_t kSecond[3] = {-20, 0, 30};
const PixelBgr kFirstColour = morvel::convert_pixel(20, 10, -8);
const PixelBgr kSecondColour = morvel::convert_pixel(-20, 0, 30);

// A decoder state and a bitmap buffer with room to spare after the picture.
struct Decoder {
    morvel::DecoderStateHandle state = morvel::make_decoder_state();
    std::vector<uint8_t> bits;
    uint32_t width = 0, height = 0, depth = 0;

    explicit Decoder(uint32_t depth_) : depth(depth_) { morvel::set_output_depth(*state, depth_); }

    DecodeOutcome decode(const std::vector<uint32_t> &words, uint32_t type, uint32_t size_bytes = UINT32_MAX) {
        const morvel::PictureSize size = morvel::picture_size(type);
        width = size.width;
        height = size.height;
        bits.assign(morvel::test::bitmap_bytes(width, height, depth) + 64, kFill);
        const uint32_t size_in = size_bytes == UINT32_MAX ? static_cast<uint32_t>(4 * words.size()) : size_bytes;
        return morvel::convert_with_outcome(*state, words.data(), bits.data(), size_in, type);
    }
    // The picture's bytes; the spare bytes after them must be untouched.
    std::vector<uint8_t> picture() const {
        const size_t n = morvel::test::bitmap_bytes(width, height, depth);
        for (size_t i = n; i < bits.size(); ++i) EXPECT_EQ(bits[i], kFill) << "byte " << i << " after the picture";
        return std::vector<uint8_t>(bits.begin(), bits.begin() + static_cast<std::ptrdiff_t>(n));
    }
    bool untouched() const {
        for (uint8_t b : bits)
            if (b != kFill) return false;
        return true;
    }
    PixelBgr pixel(uint32_t x, uint32_t r) const {
        return morvel::test::pixel_at(bits.data(), width, height, depth, x, r);
    }
};

bool is_full_frame_type(uint32_t type) {
    const uint32_t t = type & 0xFF;
    return !(t >= 1 && t <= 4) && !(t >= 11 && t <= 14);
}

// The frame of the type's family (720 x 576 or 720 x 486), both fields.
std::vector<uint32_t> constant_frame(uint32_t type) {
    const uint32_t t = type & 0xFF;
    const uint32_t height = t <= 4 ? 576 : 486;
    return concat(constant_field(720, height, kFirst), constant_field(720, height, kSecond));
}

TEST(DecodePicture, EveryTypeAtEveryDepthGivesItsKnownBitmap) {
    const uint32_t types[] = {0, 1, 2, 3, 4, 10, 11, 12, 13, 14, 5, 9, 15, 200, 255, 0x7FFFFF03, 0x1234560C};
    for (uint32_t type : types) {
        const std::vector<uint32_t> words = constant_frame(type);
        for (uint32_t depth : {16u, 24u, 32u}) {
            Decoder d(depth);
            const DecodeOutcome outcome = d.decode(words, type);
            const std::string what = "type " + std::to_string(type) + " depth " + std::to_string(depth);
            ASSERT_EQ(outcome.result, 0) << what;
            ASSERT_EQ(outcome.status, DecodeStatus::decoded) << what;
            const bool full = is_full_frame_type(type);
            EXPECT_EQ(outcome.fields_read, full ? 2 : 1) << what;
            // A full frame's first field gives the odd rows, counting from the top.
            const auto expected = morvel::test::expected_bitmap(d.width, d.height, depth, kFill, [&](uint32_t r) {
                return full && r % 2 == 0 ? kSecondColour : kFirstColour;
            });
            EXPECT_TRUE(d.picture() == expected) << what;
        }
    }
}

// Where picture row r of a bitmap comes from: a row of a plane picture.
struct SourceRow {
    const morvel::test::PlanePicture *picture;
    uint32_t row;
};

// The largest channel difference between the bitmap and its source rows'
// own conversion.
int worst_against(const uint8_t *bits, uint32_t width, uint32_t height, uint32_t depth,
                  const std::function<SourceRow(uint32_t)> &source) {
    int worst = 0;
    for (uint32_t r = 0; r < height; ++r) {
        const SourceRow s = source(r);
        const auto &p = *s.picture;
        const uint32_t w = static_cast<uint32_t>(p.width), cw = (w + 1) / 2;
        for (uint32_t x = 0; x < width; ++x) {
            const PixelBgr want =
                morvel::convert_pixel(p.y[s.row * w + x], p.u[s.row * cw + x / 2], p.v[s.row * cw + x / 2]);
            const int e =
                morvel::test::channel_distance(morvel::test::pixel_at(bits, width, height, depth, x, r), want);
            worst = e > worst ? e : worst;
        }
    }
    return worst;
}

// Fine bins: the decoded bitmap is the picture's own conversion to within a
// colour level or two, for both fields of a frame and for a small picture
// with a layout of its own.
TEST(DecodePicture, RealisticFieldsDecodeToTheirPictures) {
    const auto settings = morvel::test::fine_settings();
    const auto frame = morvel::test::make_test_picture(720, 576, 1);
    Decoder d(24);
    ASSERT_EQ(d.decode(encode_planes(frame, settings).words, 0).status, DecodeStatus::decoded);
    EXPECT_LE(worst_against(d.bits.data(), 720, 576, 24, [&](uint32_t r) { return SourceRow{&frame, r}; }), 2);

    const auto small = morvel::test::make_test_picture(45, 31, 3);
    Decoder s(32);
    ASSERT_EQ(s.decode(encode_planes(small, settings).words, 14).status, DecodeStatus::decoded);
    EXPECT_LE(worst_against(s.bits.data(), 45, 31, 32, [&](uint32_t r) { return SourceRow{&small, r}; }), 2);
}

// Sizes no picture type names, through the same request: the largest, whose
// planes fill the plane buffer, and the smallest, whose synthesis lines are
// 1 to 6 samples long.
TEST(DecodePicture, LargestAndSmallestSizes) {
    const auto settings = morvel::test::fine_settings();
    const struct { uint32_t width, height; } sizes[] = {{800, 600}, {6, 6}, {6, 37}, {7, 7}};
    for (const auto &size : sizes) {
        const auto picture =
            morvel::test::make_test_picture(static_cast<int32_t>(size.width), static_cast<int32_t>(size.height), 12);
        const auto words = encode_planes(picture, settings).words;
        auto state = morvel::make_decoder_state();
        morvel::set_output_depth(*state, 24);
        std::vector<uint8_t> bits(morvel::test::bitmap_bytes(size.width, size.height, 24) + 16, kFill);
        const DecodeOutcome outcome = morvel::decode_with_outcome(
            *state, words.data(), bits.data(), static_cast<uint32_t>(4 * words.size()), {size.width, size.height}, 0);
        ASSERT_EQ(outcome.status, DecodeStatus::decoded) << size.width << "x" << size.height;
        EXPECT_LE(worst_against(bits.data(), size.width, size.height, 24,
                                [&](uint32_t r) {
                                    return SourceRow{&picture, r};
                                }),
                  2)
            << size.width << "x" << size.height;
        for (size_t i = bits.size() - 16; i < bits.size(); ++i) ASSERT_EQ(bits[i], kFill);
    }
    auto state = morvel::make_decoder_state();
    std::vector<uint8_t> bits(16, kFill);
    const DecodeOutcome refused = morvel::decode_with_outcome(*state, nullptr, bits.data(), 0, {801, 600}, 0);
    EXPECT_EQ(refused.result, 1);
    EXPECT_EQ(refused.request_code, morvel::REQUEST_BAD_SIZE);
}

// A reduced type reads the first field of its full frame's words and shows
// it at a lower resolution: pixel (x, y) of the type that leaves out k
// levels stands where field sample (2^k x, 2^(k-1) y) does, which is picture
// row 2^k y + 1 of the full frame.
TEST(DecodePicture, ReducedTypesShowTheFirstFieldOfTheirFullFrame) {
    const auto settings = morvel::test::realistic_settings();
    for (uint32_t family : {0u, 10u}) {
        const uint32_t frame_height = family == 0 ? 576 : 486;
        const auto frame = morvel::test::make_smooth_picture(720, static_cast<int32_t>(frame_height), 4);
        const auto words = encode_planes(frame, settings).words;
        Decoder full(24);
        ASSERT_EQ(full.decode(words, family).status, DecodeStatus::decoded);
        for (uint32_t k = 1; k <= 4; ++k) {
            Decoder reduced(24);
            const DecodeOutcome outcome = reduced.decode(words, family + k);
            ASSERT_EQ(outcome.status, DecodeStatus::decoded);
            EXPECT_EQ(outcome.fields_read, 1);
            EXPECT_EQ(reduced.state->geometry.omitted_levels, static_cast<int32_t>(k));
            reduced.picture();  // nothing written after the reduced bitmap
            int worst = 0;
            for (uint32_t y = 0; y < reduced.height; ++y)
                for (uint32_t x = 0; x < reduced.width; ++x) {
                    const uint32_t fx = x << k, fy = y << (k - 1);
                    if (fx >= 720 || 2 * fy + 1 >= frame_height) continue;
                    const int e = morvel::test::channel_distance(reduced.pixel(x, y), full.pixel(fx, 2 * fy + 1));
                    worst = e > worst ? e : worst;
                }
            EXPECT_LE(worst, 6) << "type " << family + k;
        }
    }
}

// The second field lands in planes that still hold the first, transformed;
// it must come out as if decoded alone.
TEST(DecodePicture, SecondFieldDecodesAsIfFirst) {
    const auto frame = encode_planes(morvel::test::make_test_picture(720, 486, 6), morvel::test::realistic_settings());
    const auto fa = field_words(frame, 0), fb = field_words(frame, 1);
    Decoder ab(32), ba(32);
    ASSERT_EQ(ab.decode(concat(fa, fb), 10).status, DecodeStatus::decoded);
    ASSERT_EQ(ba.decode(concat(fb, fa), 10).status, DecodeStatus::decoded);
    const uint32_t row_size = morvel::bitmap_row_size(720, 32);
    for (uint32_t i = 0; i < 243; ++i) {
        // Picture row 2i of ab (field b second) against row 2i + 1 of ba (b first).
        const uint8_t *even = ab.bits.data() + (485 - 2 * i) * row_size;
        const uint8_t *odd = ba.bits.data() + (485 - (2 * i + 1)) * row_size;
        ASSERT_TRUE(std::equal(even, even + row_size, odd)) << "field row " << i;
    }
}

// Every corruption of the field of a picture that is not a full frame: the
// precise outcome, and the bitmap left as the caller's buffer held it.
TEST(DecodePicture, CorruptedFieldsLeaveTheBitmapUntouched) {
    morvel::test::BandStarts starts;
    const std::vector<uint32_t> good = constant_field(720, 576, kFirst, &starts);
    ASSERT_EQ(starts.size(), 42u);
    const struct {
        const char *what;
        std::function<void(std::vector<uint32_t> &)> damage;
        int32_t code, band_position;
    } cases[] = {
        // The Y low band (position 31) runs out of words: the next header finds none.
        {"truncated in a band's data", [&](auto &w) { w.resize(starts[31] + 10); }, morvel::UNEXPECTED_EOF, 32},
        {"truncated before the last band", [&](auto &w) { w.resize(starts[41]); }, morvel::UNEXPECTED_EOF, 41},
        // After the U low band's data (position 27) the next header needs its delimiter.
        {"missing delimiter", [&](auto &w) { w[starts[28]] = 0; }, morvel::MISSING_DELIMITER, 28},
        {"bad band code in the last header",
         [&](auto &w) { w[starts[41] + 1] = (w[starts[41] + 1] & 0x00FFFFFFu) | 133u << 24; }, morvel::BAD_BLOCK_HEADER,
         41},
        {"band code 0 first", [&](auto &w) { w[starts[0]] &= 0x00FFFFFFu; }, morvel::BAD_BLOCK_HEADER, 0},
        {"bad field code", [](auto &w) { w[1] |= 1u << 16; }, 0, -1},
        {"marker B", [](auto &w) { w[1] = (w[1] & 0x00FFFFFFu) | 0x42u << 24; }, 0, -1},
        {"no delimiter first", [](auto &w) { w[0] = 0; }, 0, -1},
        {"no words", [](auto &w) { w.clear(); }, 0, -1},
        {"only the header", [](auto &w) { w.resize(5); }, morvel::UNEXPECTED_EOF, 0},
    };
    for (const auto &c : cases) {
        std::vector<uint32_t> words = good;
        c.damage(words);
        for (uint32_t type : {4u, 1u}) {
            Decoder d(16);
            words.reserve(words.size() + 1);  // a non-empty data pointer even for no words
            const DecodeOutcome outcome = d.decode(words, type);
            EXPECT_EQ(outcome.result, 0) << c.what;
            EXPECT_EQ(outcome.status, DecodeStatus::first_field_failed) << c.what;
            EXPECT_FALSE(outcome.fields[0].ok) << c.what;
            EXPECT_EQ(outcome.fields[0].code, c.code) << c.what;
            EXPECT_EQ(outcome.fields[0].band_position, c.band_position) << c.what;
            EXPECT_TRUE(d.untouched()) << c.what;
        }
    }
}

TEST(DecodePicture, WordsAfterTheLastBandAreIgnored) {
    std::vector<uint32_t> words = constant_field(720, 576, kFirst);
    words.insert(words.end(), {0x12345678u, 0xFFFFFFFFu, 0u});
    Decoder d(24);
    EXPECT_EQ(d.decode(words, 2).status, DecodeStatus::decoded);
    EXPECT_TRUE(d.picture() ==
                morvel::test::expected_bitmap(180, 144, 24, kFill, [](uint32_t) { return kFirstColour; }));
}

TEST(DecodePicture, FullFrameWhoseFirstFieldFailsIsUntouched) {
    std::vector<uint32_t> words = constant_frame(0);
    words[1] |= 1u << 16;
    Decoder d(32);
    const DecodeOutcome outcome = d.decode(words, 0);
    EXPECT_EQ(outcome.status, DecodeStatus::first_field_failed);
    EXPECT_EQ(outcome.fields_read, 1);
    EXPECT_TRUE(d.untouched());
}

// Without a readable second field each even row repeats the odd row below it.
TEST(DecodePicture, FullFrameWithoutItsSecondFieldRepeatsTheFirst) {
    morvel::test::BandStarts starts;
    const std::vector<uint32_t> first = constant_field(720, 486, kFirst);
    const std::vector<uint32_t> second = constant_field(720, 486, kSecond, &starts);
    std::vector<uint32_t> bad_last = second;
    bad_last[starts[41] + 1] = (bad_last[starts[41] + 1] & 0x00FFFFFFu) | 7u << 24;
    std::vector<uint32_t> no_delimiter = second;
    no_delimiter[0] = 0x00000001u;
    const struct {
        const char *what;
        std::vector<uint32_t> words;
        DecodeStatus status;
        int32_t code, band_position;
    } cases[] = {
        {"missing", first, DecodeStatus::second_field_missing, 0, -1},
        {"bad band code in its last header", concat(first, bad_last), DecodeStatus::second_field_failed,
         morvel::BAD_BLOCK_HEADER, 41},
        {"truncated", concat(first, std::vector<uint32_t>(second.begin(), second.begin() + starts[20])),
         DecodeStatus::second_field_failed, morvel::UNEXPECTED_EOF, 20},
        {"not after a delimiter", concat(first, no_delimiter), DecodeStatus::second_field_failed, 0, -1},
    };
    for (const auto &c : cases) {
        for (uint32_t depth : {16u, 24u}) {
            Decoder d(depth);
            const DecodeOutcome outcome = d.decode(c.words, 10);
            EXPECT_EQ(outcome.result, 0) << c.what;
            EXPECT_EQ(outcome.status, c.status) << c.what;
            EXPECT_EQ(outcome.fields_read, 2) << c.what;
            EXPECT_TRUE(outcome.fields[0].ok) << c.what;
            EXPECT_EQ(outcome.fields[1].code, c.code) << c.what;
            EXPECT_EQ(outcome.fields[1].band_position, c.band_position) << c.what;
            EXPECT_TRUE(d.picture() ==
                        morvel::test::expected_bitmap(720, 486, depth, kFill, [](uint32_t) { return kFirstColour; }))
                << c.what;
        }
    }
}

// Only whole words count: 4n + 3 bytes are n words.
TEST(DecodePicture, SizeCountsWholeWordsOnly) {
    const std::vector<uint32_t> words = constant_field(720, 486, kFirst);
    const uint32_t n = static_cast<uint32_t>(words.size());
    std::vector<uint32_t> padded = words;
    padded.push_back(0xFFFFFFFFu);
    Decoder d(24);
    EXPECT_EQ(d.decode(padded, 11, 4 * n + 3).status, DecodeStatus::decoded);
    // One byte short of n words: the last word, the last band's header, is gone.
    const DecodeOutcome outcome = d.decode(padded, 11, 4 * n - 1);
    EXPECT_EQ(outcome.status, DecodeStatus::first_field_failed);
    EXPECT_EQ(outcome.fields[0].band_position, 41);
    EXPECT_TRUE(d.untouched());
}

uint64_t fnv1a(const std::vector<uint8_t> &bytes) {
    uint64_t h = 1469598103934665603ull;
    for (uint8_t b : bytes) h = (h ^ b) * 1099511628211ull;
    return h;
}

// A field stated coefficient by coefficient from integer arithmetic alone
// (no encoder, no maths library), so the same field in every build: the
// same bitmap, because the decoder's float operations are the same
// operations in the same order natively and in the DLL. The coding is
// lossless, so the bitmap depends on the coefficients alone. Bands like a
// picture's: the low bands a pattern, the finer bands sparser and smaller.
TEST(DecodePicture, SameBitsInEveryBuild) {
    const uint32_t bin_width_q8[6] = {5 * 256, 4 * 256, 3 * 256, 2 * 256, 384, 256};
    const uint32_t codes[6] = {131, 131, 131, 131, 129, 129};
    uint32_t seed = 12345;
    auto next = [&] { return (seed = seed * 1664525u + 1013904223u) >> 24; };
    const auto field = morvel::test::stated_field(720, 576, [&](int32_t b, const morvel::SubbandDescriptor &d) {
        morvel::test::StatedBand stated;
        stated.code = codes[d.level];
        stated.bin_width_q8 = bin_width_q8[d.level];
        stated.end_of_band = true;
        for (int32_t r = 0; r < d.height; ++r)
            for (int32_t c = 0; c < d.width; ++c) {
                int32_t v = 0;
                if (d.level == 5) {
                    v = b == 39 ? (c + 2 * r) % 180 - 90 : (c / 2 + r) % 40 - 20 + static_cast<int32_t>(next() % 5);
                } else if (next() % 4 == 0) {
                    const int32_t amplitude = 2 + 3 * d.level;
                    v = static_cast<int32_t>(next() % (2 * amplitude + 1)) - amplitude;
                }
                stated.coefficients.push_back(static_cast<int16_t>(v));
            }
        return stated;
    });
    const struct {
        uint32_t depth;
        uint64_t hash;
    } expected[] = {{16, 4922257172527681455ull}, {24, 9962792616233249943ull}, {32, 17588704815048473367ull}};
    for (const auto &e : expected) {
        Decoder d(e.depth);
        ASSERT_EQ(d.decode(concat(field, field), 0).status, DecodeStatus::decoded);
        EXPECT_EQ(fnv1a(d.picture()), e.hash) << "depth " << e.depth;
    }
}

// Two decoders, two fields, two threads at once: the same bitmaps as one
// after the other.
TEST(DecodePicture, TwoStatesDecodeOnTwoThreadsAtOnce) {
    const auto settings = morvel::test::realistic_settings();
    const auto frame = encode_planes(morvel::test::make_test_picture(720, 576, 8), settings).words;
    const auto small = encode_planes(morvel::test::make_test_picture(90, 61, 10), settings).words;
    Decoder first(24), second(16);
    ASSERT_EQ(first.decode(frame, 0).status, DecodeStatus::decoded);
    ASSERT_EQ(second.decode(small, 13).status, DecodeStatus::decoded);
    const std::vector<uint8_t> first_alone = first.bits, second_alone = second.bits;

    Decoder a(24), b(16);
    bool a_same = true, b_same = true;
    std::thread ta([&] {
        for (int i = 0; i < 4; ++i) {
            a.decode(frame, 0);
            a_same = a_same && a.bits == first_alone;
        }
    });
    std::thread tb([&] {
        for (int i = 0; i < 40; ++i) {
            b.decode(small, 13);
            b_same = b_same && b.bits == second_alone;
        }
    });
    ta.join();
    tb.join();
    EXPECT_TRUE(a_same);
    EXPECT_TRUE(b_same);
}

}  // namespace
