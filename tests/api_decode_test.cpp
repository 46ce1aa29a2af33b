// The C interface's decoder: in every layout (depth, stride, orientation) and
// word order it writes exactly the DLL's pixels and nothing else; it refuses
// what it cannot use without touching the buffer; it reports failures, partial
// frames and cut-short bands precisely; handles on two threads never meet.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "decode/convert.h"
#include "libmorvel.h"
#include "reconstruct/bitmap.h"
#include "tests/support/bitmaps.h"
#include "tests/support/fields.h"

namespace {

// Encodes made-up pictures, decodes the words through the C interface and compares the whole
// output buffer with what the internal decoder writes for the same words. Both buffers start out
// filled with kFill, so a byte written where none belongs shows up like a wrong pixel. dll_bitmap
// gives the reference rows and placed moves them to the stride and orientation under test. The
// other tests check layouts, refusals, the outcome's fields and text, a sample file and two
// threads at work together.
constexpr uint8_t kFill = 0xA5;  // bit 7 set: a 16-bit pixel's bit 15 must keep it

struct Picture {
    std::vector<uint32_t> words;  // machine order
    uint32_t width, height;
};

// A full frame of two fields, and a field of a picture of another size.
Picture frame_720x576() {
    return {morvel::test::encode_planes(morvel::test::make_test_picture(720, 576, 3),
                                        morvel::test::realistic_settings())
                .words,
            720, 576};
}

Picture field_of(uint32_t width, uint32_t height, uint32_t seed) {
    const auto picture =
        morvel::test::make_test_picture(static_cast<int32_t>(width), static_cast<int32_t>(height), seed);
    return {morvel::test::encode_planes(picture, morvel::test::realistic_settings()).words, width, height};
}

// What the DLL writes: the bottom-up bitmap with rows of whole words, in a
// buffer filled with kFill.
std::vector<uint8_t> dll_bitmap(const std::vector<uint32_t> &words, uint32_t width, uint32_t height, uint32_t depth) {
    // A fresh state for each call, so the reference cannot depend on a picture decoded earlier,
    // while the tests reuse one handle over many calls.
    const morvel::DecoderStateHandle state = morvel::make_decoder_state();
    morvel::set_output_depth(*state, depth);
    // The rows here have the internal decoder's own size, not the caller's stride; placed spreads
    // them out afterwards.
    std::vector<uint8_t> bits(morvel::bitmap_row_size(width, depth) * static_cast<size_t>(height), kFill);
    morvel::decode_with_outcome(*state, words.data(), bits.data(), static_cast<uint32_t>(words.size() * 4),
                                {width, height}, 0);
    return bits;
}

// The DLL's rows placed in a buffer of the given layout, everything else kFill.
std::vector<uint8_t> placed(const std::vector<uint8_t> &dll, const morvel_decode_params &params,
                            const morvel_picture_layout &layout, size_t buffer_size) {
    std::vector<uint8_t> out(buffer_size, kFill);
    // The stride comes from the layout, not from the params, where it may be 0;
    // morvel_decode_layout has by then turned that into a real row distance. The source rows are
    // bottom-up, so a top-down request is the one that reverses them.
    morvel::test::place_rows(dll.data(), layout.width, layout.height, params.depth, layout.stride,
                             params.orientation == MORVEL_TOP_DOWN, out.data());
    return out;
}

// Shifts work on the value, not on memory, so the result is the same on any machine: 0x01020304
// gives the bytes 01 02 03 04.
std::vector<uint8_t> msb_first_bytes(const std::vector<uint32_t> &words) {
    std::vector<uint8_t> bytes;
    for (const uint32_t w : words)
        for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<uint8_t>(w >> shift));
    return bytes;
}

// Owns one handle for the length of a test. The destructor also runs when a failed ASSERT returns
// early, so the handle is still destroyed.
struct Decoder {
    morvel_decoder *handle = morvel_decoder_create();
    ~Decoder() { morvel_decoder_destroy(handle); }
};

// The outcome must have been filled by a decode call first. The buffer is far longer than the
// texts expected below, so comparisons see them whole.
std::string text_of(const morvel_outcome &outcome) {
    char text[512];
    morvel_outcome_text(&outcome, text, sizeof text);
    return text;
}

morvel_decode_params params_for(const Picture &p, uint32_t depth) {
    morvel_decode_params params;
    // Gives the fields not set here, such as type, stride and orientation, their defaults; callers
    // then change only what they test.
    morvel_decode_params_init(&params);
    params.width = p.width;
    params.height = p.height;
    params.depth = depth;
    // Picture::words holds machine-order values, so a caller that passes the bytes of
    // msb_first_bytes must change this.
    params.word_order = MORVEL_WORDS_NATIVE;
    return params;
}

// One handle serves 2 pictures x 3 depths x 4 strides x 2 orientations x 3 word orders, 144
// decodes, so anything left over from a previous size or depth would show too. The 37x23 picture
// brings an odd width and height and a single field.
TEST(ApiDecode, EveryLayoutAndWordOrderGivesTheDllsPixelsAndNothingElse) {
    const Picture pictures[] = {frame_720x576(), field_of(37, 23, 5)};
    Decoder d;
    ASSERT_NE(d.handle, nullptr);
    for (const Picture &p : pictures) {
        const std::vector<uint8_t> msb = msb_first_bytes(p.words);
        // The native words again, one byte off a word boundary.
        std::vector<uint8_t> unaligned(p.words.size() * 4 + 1);
        std::memcpy(unaligned.data() + 1, p.words.data(), p.words.size() * 4);
        for (const uint32_t depth : {16u, 24u, 32u}) {
            // Stride, orientation and word order do not change the pixels, so one reference per
            // depth serves the three inner loops.
            const std::vector<uint8_t> dll = dll_bitmap(p.words, p.width, p.height, depth);
            const size_t pixel_bytes = static_cast<size_t>(p.width) * depth / 8;
            // Stride 0 asks for the default. At 37 pixels and 24 bits the rows hold 111 bytes, and
            // the strides tried are 0, 111, 112 and 124: packed rows, word-sized rows and rows
            // that start at odd addresses.
            for (const size_t stride : {size_t{0}, pixel_bytes, pixel_bytes + 1, pixel_bytes + 13}) {
                for (const int32_t orientation : {MORVEL_TOP_DOWN, MORVEL_BOTTOM_UP}) {
                    for (int order = 0; order < 3; ++order) {
                        SCOPED_TRACE(::testing::Message() << p.width << "x" << p.height << " depth " << depth
                                                          << " stride " << stride << " orientation " << orientation
                                                          << " order " << order);
                        morvel_decode_params params = params_for(p, depth);
                        params.stride = stride;
                        params.orientation = orientation;
                        // Three views of the same words: aligned, one byte off, and most
                        // significant byte first. The expected picture is therefore the same for
                        // each.
                        const void *data = order == 0 ? static_cast<const void *>(p.words.data())
                                           : order == 1 ? static_cast<const void *>(unaligned.data() + 1)
                                                        : static_cast<const void *>(msb.data());
                        if (order == 2) params.word_order = MORVEL_WORDS_MSB_FIRST;
                        morvel_picture_layout layout;
                        // Must follow the changes to params, since the stride and orientation set
                        // above go into the layout and the buffer is sized from it.
                        ASSERT_EQ(morvel_decode_layout(&params, &layout), MORVEL_OK);
                        // Guard bytes after the picture's last row must stay.
                        std::vector<uint8_t> buffer(layout.buffer_size + 7, kFill);
                        morvel_outcome outcome;
                        // The size passed leaves out the seven guard bytes, so the decoder is told
                        // of less room than there is and a write past the end lands where the
                        // comparison can see it.
                        ASSERT_EQ(morvel_decode(d.handle, data, p.words.size() * 4, &params, buffer.data(),
                                                layout.buffer_size, &outcome),
                                  MORVEL_OK)
                            << text_of(outcome);
                        EXPECT_EQ(outcome.status, MORVEL_OK);
                        EXPECT_EQ(outcome.bitmap_written, 1);
                        EXPECT_EQ(outcome.truncated, 0);
                        // Compares the gaps between rows and the guard bytes along with the
                        // pixels, because placed leaves them at kFill.
                        ASSERT_TRUE(buffer == placed(dll, params, layout, buffer.size()));
                    }
                }
            }
        }
    }
}

// Width and height both 0 let the type choose the size; both given, they win over the type, and
// one alone is refused. Sizes are tried on both sides of the limits: width 6 passes and 5 fails,
// 800x600 passes and 801 or 601 fails.
TEST(ApiDecode, LayoutOfTypesAndSizes) {
    struct Case {
        uint32_t type, width, height, depth;
        // 0 gives rows rounded up to whole words. The smallest stride accepted is the pixel bytes
        // of a row, so 2159 fails for 720 pixels at 24 bits. SIZE_MAX / 575 fits by itself, but
        // 575 row steps plus a last row of 2160 bytes overflow size_t.
        size_t stride;
        morvel_status status;
        // The expectations from here on have defaults so that a refused case can end at its
        // status; they are not compared for it.
        uint32_t picture_width = 0, picture_height = 0;
        int32_t full_frame = 0;
        // The last row counts without its padding: 45 pixels at 24 bits are 135 bytes, the stride
        // is 136, and 31 rows need 136 * 30 + 135 = 4215 bytes.
        size_t layout_stride = 0, buffer_size = 0;
    } cases[] = {
        {0, 0, 0, 24, 0, MORVEL_OK, 720, 576, 1, 2160, 2160 * 576},
        {1, 0, 0, 24, 0, MORVEL_OK, 360, 288, 0, 1080, 1080 * 288},
        {14, 0, 0, 24, 0, MORVEL_OK, 45, 31, 0, 136, 136 * 30 + 135},  // rows of whole words
        {14, 0, 0, 16, 0, MORVEL_OK, 45, 31, 0, 92, 92 * 30 + 90},
        {14, 0, 0, 32, 200, MORVEL_OK, 45, 31, 0, 200, 200 * 30 + 180},
        {7, 0, 0, 24, 0, MORVEL_OK, 720, 486, 1, 2160, 2160 * 486},  // an unnamed type
        {255, 0, 0, 24, 0, MORVEL_OK, 720, 486, 1, 2160, 2160 * 486},
        {99, 640, 480, 24, 0, MORVEL_OK, 640, 480, 1, 1920, 1920 * 480},  // the size, not the type
        {0, 6, 6, 24, 0, MORVEL_OK, 6, 6, 0, 20, 20 * 5 + 18},
        {0, 800, 600, 24, 0, MORVEL_OK, 800, 600, 0, 2400, 2400 * 600},
        {256, 0, 0, 24, 0, MORVEL_ERROR_BAD_SIZE},
        {0, 720, 0, 24, 0, MORVEL_ERROR_BAD_SIZE},
        {0, 0, 576, 24, 0, MORVEL_ERROR_BAD_SIZE},
        {0, 5, 100, 24, 0, MORVEL_ERROR_BAD_SIZE},
        {0, 801, 100, 24, 0, MORVEL_ERROR_BAD_SIZE},
        {0, 100, 601, 24, 0, MORVEL_ERROR_BAD_SIZE},
        {0, 0, 0, 8, 0, MORVEL_ERROR_BAD_DEPTH},
        {0, 0, 0, 0, 0, MORVEL_ERROR_BAD_DEPTH},
        {0, 0, 0, 24 + 256, 0, MORVEL_ERROR_BAD_DEPTH},  // no low-byte reading
        {0, 0, 0, 24, 2159, MORVEL_ERROR_BAD_STRIDE},
        {0, 0, 0, 24, SIZE_MAX, MORVEL_ERROR_BAD_STRIDE},
        {0, 0, 0, 24, SIZE_MAX / 575, MORVEL_ERROR_BAD_STRIDE},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "type " << c.type << " " << c.width << "x" << c.height << " depth "
                                          << c.depth << " stride " << c.stride);
        morvel_decode_params params;
        morvel_decode_params_init(&params);
        params.type = c.type;
        params.width = c.width;
        params.height = c.height;
        params.depth = c.depth;
        params.stride = c.stride;
        morvel_picture_layout layout{};
        ASSERT_EQ(morvel_decode_layout(&params, &layout), c.status);
        // A refused request has no layout to compare.
        if (c.status != MORVEL_OK) continue;
        EXPECT_EQ(layout.width, c.picture_width);
        EXPECT_EQ(layout.height, c.picture_height);
        EXPECT_EQ(layout.full_frame, c.full_frame);
        EXPECT_EQ(layout.stride, c.layout_stride);
        EXPECT_EQ(layout.buffer_size, c.buffer_size);
    }
    morvel_decode_params params;
    morvel_decode_params_init(&params);
    morvel_picture_layout layout;
    // Stays in place for the null checks below, so the last one has both a bad orientation and a
    // null layout and expects the null pointer to be reported first.
    params.orientation = 2;
    EXPECT_EQ(morvel_decode_layout(&params, &layout), MORVEL_ERROR_BAD_ARGUMENT);
    EXPECT_EQ(morvel_decode_layout(nullptr, &layout), MORVEL_ERROR_NULL_POINTER);
    EXPECT_EQ(morvel_decode_layout(&params, nullptr), MORVEL_ERROR_NULL_POINTER);
}

// Whatever is wrong, the call says so, fills the outcome and touches neither
// the buffer nor anything beyond the words it was given.
TEST(ApiDecode, WhatCannotBeUsedIsRefusedWithTheBufferUntouched) {
    const Picture p = field_of(45, 36, 7);
    Decoder d;
    // Each case starts from these working params and spoils one thing, so the status can only come
    // from that.
    morvel_decode_params good = params_for(p, 24);
    morvel_picture_layout layout;
    ASSERT_EQ(morvel_decode_layout(&good, &layout), MORVEL_OK);
    std::vector<uint8_t> buffer(layout.buffer_size, kFill);
    const void *words = p.words.data();
    const size_t size = p.words.size() * 4;

    struct Case {
        const char *what;
        morvel_status status;
        // Takes the params by reference so that a case can spoil them, and an outcome pointer that
        // may be null.
        std::function<morvel_status(morvel_decode_params &, morvel_outcome *)> call;
    } cases[] = {
        {"no decoder", MORVEL_ERROR_NULL_POINTER,
         [&](morvel_decode_params &q, morvel_outcome *o) {
             return morvel_decode(nullptr, words, size, &q, buffer.data(), buffer.size(), o);
         }},
        {"no params", MORVEL_ERROR_NULL_POINTER,
         [&](morvel_decode_params &, morvel_outcome *o) {
             return morvel_decode(d.handle, words, size, nullptr, buffer.data(), buffer.size(), o);
         }},
        {"no pixels", MORVEL_ERROR_NULL_POINTER,
         [&](morvel_decode_params &q, morvel_outcome *o) {
             return morvel_decode(d.handle, words, size, &q, nullptr, buffer.size(), o);
         }},
        {"no words but a size", MORVEL_ERROR_NULL_POINTER,
         [&](morvel_decode_params &q, morvel_outcome *o) {
             // The size makes this an error. A null pointer with size 0 is accepted as empty input
             // and ends as a failed field, as the next test shows.
             return morvel_decode(d.handle, nullptr, 4, &q, buffer.data(), buffer.size(), o);
         }},
        {"buffer a byte short", MORVEL_ERROR_BUFFER_TOO_SMALL,
         [&](morvel_decode_params &q, morvel_outcome *o) {
             // Only the stated size is short; the vector itself keeps its full length, so a stray
             // write would stay inside it and be counted.
             return morvel_decode(d.handle, words, size, &q, buffer.data(), buffer.size() - 1, o);
         }},
        {"word order", MORVEL_ERROR_BAD_ARGUMENT,
         [&](morvel_decode_params &q, morvel_outcome *o) {
             q.word_order = 2;
             return morvel_decode(d.handle, words, size, &q, buffer.data(), buffer.size(), o);
         }},
        {"depth", MORVEL_ERROR_BAD_DEPTH,
         [&](morvel_decode_params &q, morvel_outcome *o) {
             q.depth = 8;
             return morvel_decode(d.handle, words, size, &q, buffer.data(), buffer.size(), o);
         }},
        {"stride", MORVEL_ERROR_BAD_STRIDE,
         [&](morvel_decode_params &q, morvel_outcome *o) {
             // One byte less than the 135 that 45 pixels of three bytes need.
             q.stride = 45 * 3 - 1;
             return morvel_decode(d.handle, words, size, &q, buffer.data(), buffer.size(), o);
         }},
        {"size", MORVEL_ERROR_BAD_SIZE,
         [&](morvel_decode_params &q, morvel_outcome *o) {
             // The width stays 45, so this is a size half given, which does not fall back on the
             // type.
             q.height = 0;
             return morvel_decode(d.handle, words, size, &q, buffer.data(), buffer.size(), o);
         }},
    };
    for (const Case &c : cases) {
        // The outcome is optional: the returned status must be the same without it.
        for (const bool with_outcome : {true, false}) {
            SCOPED_TRACE(c.what);
            // A new copy for each pass, since the calls change it.
            morvel_decode_params q = good;
            morvel_outcome outcome;
            // A pattern that matches none of the expected zeros, so a field the call forgot to
            // fill cannot pass by luck.
            std::memset(&outcome, 0x5A, sizeof outcome);
            EXPECT_EQ(c.call(q, with_outcome ? &outcome : nullptr), c.status);
            if (with_outcome) {
                EXPECT_EQ(outcome.status, c.status);
                EXPECT_EQ(outcome.bitmap_written, 0);
                EXPECT_EQ(outcome.fields_read, 0);
                // A refusal comes before any field is read, so the text is the bare status text
                // with no field or band in it.
                EXPECT_STREQ(text_of(outcome).c_str(), morvel_status_text(c.status));
            }
            // The buffer is never refilled between cases, so a write in one case also makes the
            // later ones fail; the first failing trace is the one to look at.
            EXPECT_EQ(std::count(buffer.begin(), buffer.end(), kFill), static_cast<std::ptrdiff_t>(buffer.size()));
        }
    }
    // A 32-bit size_t cannot hold 2^32: the cast would give 0 and test something else.
    if (sizeof(size_t) > 4) {
        // Refused before a word is read: the words here are far fewer.
        const size_t too_large = static_cast<size_t>(uint64_t{1} << 32);
        EXPECT_EQ(morvel_decode(d.handle, words, too_large, &good, buffer.data(), buffer.size(), nullptr),
                  MORVEL_ERROR_TOO_LARGE);
    }
}

TEST(ApiDecode, FailuresAndPartialFramesSayWhereAndWhy) {
    const auto coded =
        morvel::test::encode_planes(morvel::test::make_test_picture(720, 576, 3), morvel::test::realistic_settings());
    const Picture frame{coded.words, 720, 576};
    // The words of the first field alone, and their count, which is also the index at which the
    // second field starts in the full frame.
    const std::vector<uint32_t> words = morvel::test::field_words(coded, 0);
    const size_t first_field_words = words.size();
    Decoder d;
    morvel_decode_params params = params_for(frame, 24);
    morvel_picture_layout layout;
    ASSERT_EQ(morvel_decode_layout(&params, &layout), MORVEL_OK);
    std::vector<uint8_t> buffer;

    const auto decode = [&](const std::vector<uint32_t> &words) {
        // Refilled before each decode, so that untouched() speaks of the latest call only.
        buffer.assign(layout.buffer_size, kFill);
        morvel_outcome o;
        // An empty vector's data() may or may not be null; passing null outright fixes which case
        // is tested.
        const morvel_status s = morvel_decode(d.handle, words.empty() ? nullptr : words.data(), words.size() * 4,
                                              &params, buffer.data(), buffer.size(), &o);
        EXPECT_EQ(s, o.status);
        return o;
    };
    const auto untouched = [&] {
        return std::count(buffer.begin(), buffer.end(), kFill) == static_cast<std::ptrdiff_t>(buffer.size());
    };

    // With no words at all the first field still counts as read: it was tried and failed at its
    // header. Band position -1 means that no band was reached.
    morvel_outcome o = decode({});
    EXPECT_EQ(o.status, MORVEL_FIELD_FAILED);
    EXPECT_EQ(o.fields_read, 1);
    EXPECT_EQ(o.fields[0].code, 0);
    EXPECT_EQ(o.fields[0].band_position, -1);
    EXPECT_TRUE(untouched());
    EXPECT_EQ(text_of(o), "not decoded: first field, bad field header");

    o = decode(words);
    EXPECT_EQ(o.status, MORVEL_SECOND_FIELD_MISSING);
    // The missing second field counts too, because the decoder looked for it.
    EXPECT_EQ(o.fields_read, 2);
    EXPECT_EQ(o.fields[0].code, 1);
    EXPECT_EQ(o.bitmap_written, 1);
    // The reference decodes the same shortened words, so the repeated rows are compared as well as
    // the decoded ones.
    EXPECT_EQ(buffer, placed(dll_bitmap(words, 720, 576, 24), params, layout, buffer.size()));
    EXPECT_EQ(text_of(o), "decoded the first field only: the second field is missing, its rows repeat the first "
                          "field's");

    std::vector<uint32_t> bad_second = frame.words;
    // Word 5 of the second field, where its first band's code lies in the top byte; hence the
    // failure at band position 0. The first field is left intact, so a picture is still written.
    bad_second[first_field_words + 5] = 0x85000000;  // band code 133
    o = decode(bad_second);
    EXPECT_EQ(o.status, MORVEL_SECOND_FIELD_FAILED);
    EXPECT_EQ(o.fields[1].code, 108);
    EXPECT_EQ(o.fields[1].band_position, 0);
    EXPECT_EQ(buffer, placed(dll_bitmap(bad_second, 720, 576, 24), params, layout, buffer.size()));
    EXPECT_EQ(text_of(o), "decoded the first field only: second field, band position 0: bad band code; its rows "
                          "repeat the first field's");

    std::vector<uint32_t> bad_first = frame.words;
    // The same damage in the first field ends the decode: the second field is good but never read,
    // and no bitmap is written.
    bad_first[5] = 0x85000000;
    o = decode(bad_first);
    EXPECT_EQ(o.status, MORVEL_FIELD_FAILED);
    EXPECT_EQ(o.fields_read, 1);
    EXPECT_EQ(o.fields[0].code, 108);
    EXPECT_EQ(o.bitmap_written, 0);
    EXPECT_TRUE(untouched());
    EXPECT_EQ(text_of(o), "not decoded: first field, band position 0: bad band code");
}

// The format decodes a band whose words ran out from filler bits, without an
// error: the pixels are the DLL's, and the outcome names the band.
TEST(ApiDecode, BandDataCutShortDecodesWithAWarning) {
    const Picture p = field_of(360, 288, 9);
    Decoder d;
    morvel_decode_params params = params_for(p, 24);
    // Bottom-up with the default stride matches the reference's own layout, so the buffers can be
    // compared below without placed.
    params.orientation = MORVEL_BOTTOM_UP;
    morvel_picture_layout layout;
    ASSERT_EQ(morvel_decode_layout(&params, &layout), MORVEL_OK);
    std::vector<uint8_t> buffer(layout.buffer_size, kFill);
    std::vector<uint32_t> cut = p.words;
    // One word less is enough to cut into the band at position 41.
    cut.pop_back();
    morvel_outcome o;
    ASSERT_EQ(morvel_decode(d.handle, cut.data(), cut.size() * 4, &params, buffer.data(), buffer.size(), &o),
              MORVEL_OK);
    EXPECT_EQ(o.truncated, 1);
    EXPECT_EQ(o.fields[0].truncated_band_position, 41);
    // Running out of words is a warning, not a failure: the position goes into
    // truncated_band_position, and band_position keeps its "no failure" value.
    EXPECT_EQ(o.fields[0].band_position, -1);
    EXPECT_EQ(buffer, dll_bitmap(cut, 360, 288, 24));
    EXPECT_EQ(text_of(o),
              "decoded; warning: band position 41: the words end inside the band's data, the picture is damaged");

    // The whole words on the same handle: the warning of the previous call must not linger in the
    // decoder or the outcome.
    ASSERT_EQ(morvel_decode(d.handle, p.words.data(), p.words.size() * 4, &params, buffer.data(), buffer.size(), &o),
              MORVEL_OK);
    EXPECT_EQ(o.truncated, 0);
    EXPECT_EQ(o.fields[0].truncated_band_position, -1);
    EXPECT_EQ(text_of(o), "decoded");
}

TEST(ApiDecode, TheBundledSampleDecodesWhole) {
    // Found from the path this source was compiled under, so the source tree must still be there
    // when the test runs.
    const auto path = std::filesystem::path(__FILE__).parent_path().parent_path() / "samples" / "seeding_720x576.field";
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << path;
    // The extra parentheses around the first iterator keep the line from being read as a function
    // declaration.
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Decoder d;
    morvel_decode_params params;
    // Nothing is set afterwards, so the defaults themselves must suit the sample: its size, its
    // word order and a picture that fits three bytes a pixel.
    morvel_decode_params_init(&params);
    std::vector<uint8_t> rgb(720 * 3 * 576);
    morvel_outcome o;
    ASSERT_EQ(morvel_decode(d.handle, bytes.data(), bytes.size(), &params, rgb.data(), rgb.size(), &o), MORVEL_OK)
        << text_of(o);
    EXPECT_EQ(o.full_frame, 1);
    EXPECT_EQ(o.fields_read, 2);
    EXPECT_EQ(o.truncated, 0);
    EXPECT_EQ(o.width, 720u);
    EXPECT_EQ(o.height, 576u);
}

// Two handles, two pictures, two threads at once: the pixels of each alone.
TEST(ApiDecode, HandlesOnTwoThreadsNeverMeet) {
    const Picture frame = frame_720x576();
    const Picture small = field_of(90, 61, 11);
    // Makes its own params, layout and buffer on each call, so two threads share nothing through
    // it but the pictures, which are only read.
    const auto decode = [](morvel_decoder *handle, const Picture &p, uint32_t depth, int32_t orientation) {
        morvel_decode_params params = params_for(p, depth);
        params.orientation = orientation;
        morvel_picture_layout layout;
        morvel_decode_layout(&params, &layout);
        std::vector<uint8_t> buffer(layout.buffer_size, kFill);
        morvel_decode(handle, p.words.data(), p.words.size() * 4, &params, buffer.data(), buffer.size(), nullptr);
        return buffer;
    };
    Decoder a, b;
    // Decoded one after the other before the threads start, as the result to expect from each
    // handle when nothing else runs.
    const std::vector<uint8_t> frame_alone = decode(a.handle, frame, 24, MORVEL_TOP_DOWN);
    const std::vector<uint8_t> small_alone = decode(b.handle, small, 16, MORVEL_BOTTOM_UP);
    // Each flag is written by one thread only and read after the joins, so neither needs to be
    // atomic.
    bool a_same = true, b_same = true;
    std::thread ta([&] {
        // Once a comparison fails, && skips the remaining decodes and the flag stays false.
        for (int i = 0; i < 4; ++i) a_same = a_same && decode(a.handle, frame, 24, MORVEL_TOP_DOWN) == frame_alone;
    });
    std::thread tb([&] {
        // The small picture has about 5,500 pixels against 415,000, so it takes more rounds for
        // the two threads to overlap for long.
        for (int i = 0; i < 40; ++i) b_same = b_same && decode(b.handle, small, 16, MORVEL_BOTTOM_UP) == small_alone;
    });
    // Both joins must come before the flags are read, and before the thread objects are destroyed:
    // a std::thread destroyed while joinable ends the program.
    ta.join();
    tb.join();
    EXPECT_TRUE(a_same);
    EXPECT_TRUE(b_same);
}

}  // namespace
