// The decode request: picture types, the checks of the format records with
// their codes, the preparation of the decoder, the prepare-only flag, the
// output depth, and what a call leaves in the state and the plane buffer.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "decode/convert.h"
#include "reconstruct/bitmap.h"
#include "tests/support/bitmaps.h"
#include "tests/support/fields.h"

namespace {

using morvel::DecodeOutcome;
using morvel::DecoderState;
using morvel::DecodeStatus;

// Types 1 to 4 halve 720 x 576 again and again, down to 45 x 36, and 10 to 14 do the same to 720 x
// 486 with odd heights rounded up: 486 / 4 = 121.5 gives 122, and 486 / 16 = 30.375 gives 31. The
// other low bytes tried here (5, 9, 15, 255) fall back to 720 x 486. Bits above the low byte do
// not count, so 0x100 reads as type 0 and 0x80000001 as type 1.
TEST(PictureTypes, LowByteSelectsTheSize) {
    const struct {
        uint32_t type, width, height;
    } cases[] = {
        {0, 720, 576},        {1, 360, 288},          {2, 180, 144},        {3, 90, 72},     {4, 45, 36},
        {10, 720, 486},       {11, 360, 243},         {12, 180, 122},       {13, 90, 61},    {14, 45, 31},
        {5, 720, 486},        {9, 720, 486},          {15, 720, 486},       {255, 720, 486}, {0x100, 720, 576},
        {0x7FFFFF03, 90, 72}, {0x80000001, 360, 288}, {0xFFFFFF0E, 45, 31},
    };
    for (const auto &c : cases) {
        const morvel::PictureSize size = morvel::picture_size(c.type);
        EXPECT_EQ(size.width, c.width) << std::hex << c.type;
        EXPECT_EQ(size.height, c.height) << std::hex << c.type;
    }
}

// The low byte decides here too: 0x120 ends in 0x20 and stores 32, while 0x1000 ends in 0 and
// stores 24. A low byte other than 16, 24 or 32 is stored as 24, so the setter leaves a usable
// depth even for 0 or 15.
TEST(OutputDepth, ConvertvbRules) {
    const struct {
        uint32_t depth;
        uint8_t stored;
    } cases[] = {{16, 16},    {24, 24},    {32, 32},    {0, 24},          {8, 24},     {15, 24},
                 {0x118, 24}, {0x120, 32}, {0x110, 16}, {0xFFFFFF20, 32}, {0x1000, 24}};
    for (const auto &c : cases) {
        // A new state for each case keeps a depth stored by the previous one from passing for this
        // one's result.
        auto state = morvel::make_decoder_state();
        morvel::set_output_depth(*state, c.depth);
        EXPECT_EQ(state->output_depth, c.stored) << std::hex << c.depth;
    }
}

// A decode request as convert makes it for 720 x 576, on a state with
// buffers of its own.
struct Request {
    // Both records start zeroed, so fields the constructor leaves alone, such as the output
    // compression and the image size, are 0.
    CompressedFormatHeader in{};
    BITMAPINFOHEADER out{};
    // When set, run() passes a null pointer in place of the record, whatever the record holds.
    bool no_in = false, no_out = false;
    int32_t src_x = 0, src_y = 0, src_width = 720, src_height = 576;
    int32_t dst_x = 0, dst_y = 0, dst_width = 720, dst_height = 576;

    Request() {
        // The input record must claim 48 bytes; the plain 40-byte header size, which the output
        // record uses, is refused on the input side with -2.
        in.biSize = 48;
        in.biWidth = 720;
        in.biHeight = 576;
        in.biPlanes = 1;
        in.biBitCount = 24;
        in.biCompression = morvel::KWL1_COMPRESSION;
        out.biSize = 40;
        out.biWidth = 720;
        out.biHeight = 576;
        out.biPlanes = 1;
        out.biBitCount = 24;
    }
    // The request for a picture of this size and these words.
    void for_picture(int32_t width, int32_t height, const std::vector<uint32_t> &words) {
        // Both records and both rectangles change together, because a source size that differs
        // from the input record is refused with -6 and a differing destination size with -2.
        in.biWidth = out.biWidth = src_width = dst_width = width;
        in.biHeight = out.biHeight = src_height = dst_height = height;
        // The size is in bytes, four to each 32-bit word. The constructor leaves it at 0, which is
        // enough for calls that only prepare.
        in.biSizeImage = static_cast<uint32_t>(4 * words.size());
    }
    // Returns the request's 0 or 1 and leaves the detailed code and status in outcome. The null
    // defaults for data and bits suit calls that are refused or stop after the preparation.
    int32_t run(DecoderState &state, uint32_t flags, DecodeOutcome &outcome, const uint32_t *data = nullptr,
                void *bits = nullptr) {
        return morvel::decode_request(state, flags, no_in ? nullptr : &in, data, src_x, src_y, src_width, src_height,
                                      no_out ? nullptr : &out, bits, dst_x, dst_y, dst_width, dst_height, outcome);
    }
};

struct BufferedState {
    morvel::DecoderStateHandle state = morvel::make_decoder_state();
    // EXPECT is used because the ASSERT macros return from the function and cannot stand in a
    // constructor; a failed allocation is therefore recorded, but the test goes on.
    BufferedState() { EXPECT_EQ(morvel::alloc_decoder_buffers(*state), 0); }
    // The destructor body runs before the handle member is destroyed, so the state is still alive
    // when its buffers are given back.
    ~BufferedState() { morvel::free_decoder_buffers(*state); }  // the handle gives back the plane buffer
};

TEST(DecodeRequest, ChecksInTheirOrderWithTheirCodes) {
    // Each row changes an otherwise accepted request. Faults in the format records give -2, and
    // faults in the source rectangle or picture size give -6; the row that breaks both expects -2,
    // which fixes the order. Depths 8 and 16 are set in both records, since differing depths are
    // refused. Sizes of -1 are accepted without matching the picture. INT_MIN has its own row
    // because its magnitude, 2147483648, does not fit in an int32_t.
    const struct {
        const char *what;
        std::function<void(Request &)> change;
        // This is the code expected in outcome.request_code, not the return value, which is just 0
        // or 1.
        int32_t code;
    } cases[] = {
        {"as convert makes it", [](Request &) {}, 0},
        {"no input format", [](Request &r) { r.no_in = true; }, -2},
        {"input depth 32", [](Request &r) { r.in.biBitCount = 32; }, -2},
        {"input depth 8", [](Request &r) { r.in.biBitCount = r.out.biBitCount = 8; }, 0},
        {"input depth 16", [](Request &r) { r.in.biBitCount = r.out.biBitCount = 16; }, 0},
        {"compression KWL2", [](Request &r) { r.in.biCompression ^= 0x03000000u; }, -2},
        {"input record of 40 bytes", [](Request &r) { r.in.biSize = 40; }, -2},
        {"format before position", [](Request &r) { r.in.biSize = 40, r.src_x = 1; }, -2},
        {"source x", [](Request &r) { r.src_x = 1; }, -6},
        {"source y", [](Request &r) { r.src_y = -1; }, -6},
        {"source width", [](Request &r) { r.src_width = 719; }, -6},
        {"source sizes -1", [](Request &r) { r.src_width = r.src_height = -1; }, 0},
        {"width beyond 800", [](Request &r) { r.in.biWidth = r.out.biWidth = r.src_width = r.dst_width = 801; }, -6},
        {"height below 6", [](Request &r) { r.in.biHeight = r.out.biHeight = r.src_height = r.dst_height = 5; }, -6},
        {"negative width", [](Request &r) { r.in.biWidth = r.out.biWidth = r.src_width = r.dst_width = -720; }, -6},
        {"no output format", [](Request &r) { r.no_out = true, r.out.biSize = 0; }, 0},
        {"output compressed", [](Request &r) { r.out.biCompression = 1; }, -2},
        {"output depth differs", [](Request &r) { r.out.biBitCount = 32; }, -2},
        {"output record of 44 bytes", [](Request &r) { r.out.biSize = 44; }, -2},
        {"destination width", [](Request &r) { r.dst_width = 721; }, -2},
        {"destination sizes -1", [](Request &r) { r.dst_width = r.dst_height = -1; }, 0},
        {"top-down output", [](Request &r) { r.out.biHeight = -576, r.dst_height = -1; }, 0},
        {"most negative height", [](Request &r) { r.out.biHeight = INT_MIN, r.dst_height = -1; }, -2},
        {"destination position is not checked", [](Request &r) { r.dst_x = 5, r.dst_y = 7; }, 0},
    };
    for (const auto &c : cases) {
        BufferedState s;
        Request request;
        c.change(request);
        DecodeOutcome outcome{};
        // With the prepare-only flag an accepted request ends before any decoding, so the null
        // data and bits are enough and the status tells acceptance from refusal.
        const int32_t result = request.run(*s.state, morvel::PREPARE_ONLY_FLAG, outcome);
        EXPECT_EQ(result, c.code == 0 ? 0 : 1) << c.what;
        EXPECT_EQ(outcome.request_code, c.code) << c.what;
        EXPECT_EQ(outcome.status, c.code == 0 ? DecodeStatus::prepared_only : DecodeStatus::refused) << c.what;
    }
}

TEST(DecodeRequest, MissingBuffersRefuseThePreparation) {
    for (bool no_reader : {true, false}) {
        BufferedState s;
        // Both pointers are kept aside because the test overwrites one of them in the state; they
        // are put back at the end of the round so that the destructor and the handle can release
        // the buffers.
        void *plane_buffer = s.state->plane_buffer;
        morvel::BitReader *reader = s.state->reader;
        if (no_reader)
            s.state->reader = nullptr;
        else
            s.state->plane_buffer = nullptr;
        Request request;
        DecodeOutcome outcome{};
        EXPECT_EQ(request.run(*s.state, 0, outcome), 1);
        EXPECT_EQ(outcome.request_code, morvel::REQUEST_NO_BUFFER);
        s.state->plane_buffer = plane_buffer;
        s.state->reader = reader;
    }
}

TEST(DecodeRequest, PrepareOnlyPreparesTheDecoderAndDecodesNothing) {
    BufferedState s;
    Request request;
    std::vector<uint8_t> bits(8192, 0x5C);
    const std::vector<uint32_t> words = morvel::test::constant_field(45, 36, {20, 10, -8});
    request.for_picture(45, 36, words);
    s.state->output_depth = 24;
    DecodeOutcome outcome{};
    // The low byte 4 selects the 45 x 36 picture, and the top bit asks for preparation only. Real
    // data and a real bitmap are passed so that the untouched 0x5C bytes below show that no pixels
    // were written.
    EXPECT_EQ(request.run(*s.state, 0x80000004u, outcome, words.data(), bits.data()), 0);
    EXPECT_EQ(outcome.status, DecodeStatus::prepared_only);
    EXPECT_EQ(outcome.fields_read, 0);
    for (uint8_t b : bits) ASSERT_EQ(b, 0x5C);
    const DecoderState &st = *s.state;
    // Four omitted levels halve each side four times: 720 / 16 = 45 and 576 / 16 = 36.
    EXPECT_EQ(st.geometry.omitted_levels, 4);
    EXPECT_FALSE(st.geometry.full_frame);
    EXPECT_EQ(st.plane_geometry.width, 45);
    EXPECT_EQ(st.plane_geometry.plane_rows, 36);
    EXPECT_EQ(st.plane_geometry.plane_size, 45 * 36);
    // Half of the odd width 45 is rounded up, to 23.
    EXPECT_EQ(st.layout.bands[39].width, 23);
    EXPECT_EQ(st.huffman.tables[0].entry_count, 256);
    EXPECT_EQ(st.huffman.tables[1].entry_count, 138);
    // The planes start at the buffer's first cache line boundary.
    const auto buffer = reinterpret_cast<uintptr_t>(st.plane_buffer);
    const auto y = reinterpret_cast<uintptr_t>(st.planes.y);
    EXPECT_EQ(y % 64, 0u);
    // The offset must stay below 64: a larger one would also be aligned but would skip a boundary
    // and waste room in the buffer.
    EXPECT_TRUE(y >= buffer && y - buffer < 64);
    // All three planes are spaced by the full 45 * 36 = 1620 elements, chroma included, so u
    // starts at 1620 and v at 3240.
    EXPECT_EQ(st.planes.u, st.planes.y + 45 * 36);
    EXPECT_EQ(st.planes.v, st.planes.y + 2 * 45 * 36);
}

TEST(DecodeRequest, NoPixelsWithoutADecoderOrAtADestinationPosition) {
    const std::vector<uint32_t> words = morvel::test::constant_field(45, 36, {20, 10, -8});
    for (int variant = 0; variant < 3; ++variant) {
        BufferedState s;
        // The depth is set by hand because a state with depth 0 writes no pixels even after a
        // decode, and the unchanged bitmap would then prove nothing.
        s.state->output_depth = 24;
        Request request;
        request.for_picture(45, 36, words);
        // The depth changes in both records, so the request passes the checks and returns 0; it is
        // the status not_decoded that tells the caller nothing was drawn.
        if (variant == 0) request.in.biBitCount = request.out.biBitCount = 8;
        if (variant == 1) request.in.biBitCount = request.out.biBitCount = 16;
        // The decode is skipped when both destination coordinates are nonzero; the last part of
        // the test sets x alone and gets a decoded picture.
        if (variant == 2) request.dst_x = request.dst_y = 1;
        std::vector<uint8_t> bits(8192, 0x5C);
        DecodeOutcome outcome{};
        EXPECT_EQ(request.run(*s.state, 4, outcome, words.data(), bits.data()), 0) << variant;
        EXPECT_EQ(outcome.status, DecodeStatus::not_decoded) << variant;
        for (uint8_t b : bits) ASSERT_EQ(b, 0x5C) << variant;
    }
    // One destination coordinate alone does not stop the decode.
    BufferedState s;
    s.state->output_depth = 24;
    Request request;
    request.for_picture(45, 36, words);
    request.dst_x = 3;
    std::vector<uint8_t> bits(8192, 0x5C);
    DecodeOutcome outcome{};
    EXPECT_EQ(request.run(*s.state, 4, outcome, words.data(), bits.data()), 0);
    EXPECT_EQ(outcome.status, DecodeStatus::decoded);
}

// The checks let through an upside-down output height (by its magnitude) and
// an output width that the destination size overrides; the writer, which
// takes the record's own width and height, must then write nothing.
TEST(DecodeRequest, OutputRecordsThatDoNotDescribeThePictureGetNoPixels) {
    const std::vector<uint32_t> words = morvel::test::constant_field(45, 36, {20, 10, -8});
    // Each request here is accepted and decoded, and only the writing differs. The last row is
    // written because the low 16 bits of its sizes match the picture: 0x1002D gives 0x2D = 45 and
    // 0x30024 gives 0x24 = 36.
    const struct {
        const char *what;
        std::function<void(Request &)> change;
        bool written;
    } cases[] = {
        {"the picture's own record", [](Request &) {}, true},
        {"top-down height", [](Request &r) { r.out.biHeight = -36, r.dst_height = -1; }, false},
        {"a width of its own", [](Request &r) { r.out.biWidth = 46; }, false},
        {"no output record", [](Request &r) { r.no_out = true; }, false},
        {"sizes beyond 16 bits", [](Request &r) { r.out.biWidth = 0x1002D, r.out.biHeight = 0x30024; }, true},
    };
    for (const auto &c : cases) {
        BufferedState s;
        s.state->output_depth = 24;
        Request request;
        request.for_picture(45, 36, words);
        c.change(request);
        // The buffer is far larger than the picture needs, so that bytes written well outside it
        // would still be counted.
        std::vector<uint8_t> bits(1 << 20, 0x5C);
        DecodeOutcome outcome{};
        ASSERT_EQ(request.run(*s.state, 4, outcome, words.data(), bits.data()), 0) << c.what;
        EXPECT_EQ(outcome.status, DecodeStatus::decoded) << c.what;
        EXPECT_EQ(outcome.bitmap_written, c.written) << c.what;
        size_t changed = 0;
        for (uint8_t b : bits) changed += b != 0x5C;
        // A written picture changes exactly 45 * 3 * 36 = 4860 bytes. Rows padded to 136 bytes
        // would give 4896 if the padding were written too. The count also relies on no pixel byte
        // coming out as 0x5C.
        EXPECT_EQ(changed, c.written ? 45u * 3u * 36u : 0u) << c.what;
    }
}

// The planes are not cleared between calls: whatever an earlier call, or
// the system, left in the kept buffer must not reach a bitmap. Every size
// class: full frames (both fields), reduced types, absent bands, the
// smallest and the largest pictures, odd widths (chroma rows of (w + 1) / 2).
TEST(DecodeBuffers, NothingLeftInThePlanesReachesTheBitmap) {
    const auto settings = morvel::test::realistic_settings();
    const auto field = [&](int32_t w, int32_t h, uint32_t seed) {
        return morvel::test::encode_planes(morvel::test::make_test_picture(w, h, seed), settings).words;
    };
    // One coded frame serves three cases, since the size passed with the words decides how far it
    // is decoded.
    const std::vector<uint32_t> frame = field(720, 576, 3);
    const struct {
        const char *what;
        std::vector<uint32_t> words;
        morvel::PictureSize size;
    } cases[] = {
        {"full frame", frame, {720, 576}},
        {"type 1 of the frame's words", frame, {360, 288}},
        {"type 4 of the frame's words", frame, {45, 36}},
        {"absent bands", morvel::test::constant_field(45, 36, {20, 10, -8}), {45, 36}},
        {"smallest", field(6, 6, 5), {6, 6}},
        {"odd width", field(7, 18, 6), {7, 18}},
        {"largest", field(800, 600, 7), {800, 600}},
    };
    // Arithmetic on a NaN gives a NaN, so a stale sample that is read anywhere tends to carry
    // through to the pixels. The bits are copied with memcpy to keep this exact pattern.
    const uint32_t marker_bits = 0x7FC0ABCDu;  // a NaN
    float marker;
    std::memcpy(&marker, &marker_bits, 4);
    for (const auto &c : cases) {
        std::vector<uint8_t> expected, got;
        // The first pass decodes over zeros and gives the expected bitmap; the second decodes the
        // same words over the marker.
        for (const float fill : {0.0f, marker}) {
            auto state = morvel::make_decoder_state();
            morvel::set_output_depth(*state, 24);
            ASSERT_EQ(morvel::alloc_decoder_buffers(*state), 0);
            // The whole buffer is filled, not just the part this picture uses. The free call after
            // it keeps the plane buffer, so the decode below starts on these values.
            std::fill_n(static_cast<float *>(state->plane_buffer), morvel::kPlaneBufferFloats, fill);
            morvel::free_decoder_buffers(*state);
            // A NaN compares unequal to 0.0f, so the marker pass lands in got.
            std::vector<uint8_t> &bits = fill == 0.0f ? expected : got;
            // Both bitmaps start with the same bytes, so bytes the decoder leaves alone, such as
            // row padding, cannot make them differ.
            bits.assign(morvel::test::bitmap_bytes(c.size.width, c.size.height, 24), 0x5C);
            const DecodeOutcome outcome = morvel::decode_with_outcome(
                *state, c.words.data(), bits.data(), static_cast<uint32_t>(4 * c.words.size()), c.size, 0);
            ASSERT_EQ(outcome.status, DecodeStatus::decoded) << c.what;
        }
        EXPECT_EQ(got, expected) << c.what;
    }
}

TEST(DecodeBuffers, ThePlaneBufferIsKeptAndTheReaderGivenBack) {
    auto state = morvel::make_decoder_state();
    morvel::set_output_depth(*state, 24);
    const std::vector<uint32_t> words = morvel::test::constant_field(45, 36, {20, 10, -8});
    std::vector<uint8_t> bits(8192);
    DecodeOutcome outcome =
        morvel::convert_with_outcome(*state, words.data(), bits.data(), static_cast<uint32_t>(4 * words.size()), 4);
    EXPECT_EQ(outcome.status, DecodeStatus::decoded);
    void *kept = state->plane_buffer;
    EXPECT_NE(kept, nullptr);
    EXPECT_EQ(state->reader, nullptr);
    // A copy is needed because the second call writes into the same vector.
    const std::vector<uint8_t> first = bits;
    outcome =
        morvel::convert_with_outcome(*state, words.data(), bits.data(), static_cast<uint32_t>(4 * words.size()), 4);
    EXPECT_EQ(outcome.status, DecodeStatus::decoded);
    // The second call must reuse the buffer rather than allocate another, and the equal bitmaps
    // show that planes left from the first call do no harm.
    EXPECT_EQ(state->plane_buffer, kept);
    EXPECT_EQ(bits, first);
    // Only this release gives up the plane buffer; the converts before it just drop the reader.
    morvel::release_decoder_state(*state);
    EXPECT_EQ(state->plane_buffer, nullptr);
    EXPECT_EQ(state->reader, nullptr);
}

// The library-wide state is zero at load, output depth included: a convert
// before any convertvb decodes but writes no pixels.
TEST(DecodeBuffers, ConvertOnAFreshStateWritesNothing) {
    // No depth is set here, which is not the same as setting 0: the setter would turn that into 24
    // and pixels would be written.
    auto state = morvel::make_decoder_state();
    const std::vector<uint32_t> words = morvel::test::constant_field(45, 36, {20, 10, -8});
    std::vector<uint8_t> bits(8192, 0x33);
    const DecodeOutcome outcome =
        morvel::convert_with_outcome(*state, words.data(), bits.data(), static_cast<uint32_t>(4 * words.size()), 4);
    // The call still reports success, so bitmap_written is the only field checked here that shows
    // the missing pixels.
    EXPECT_EQ(outcome.result, 0);
    EXPECT_EQ(outcome.status, DecodeStatus::decoded);
    EXPECT_FALSE(outcome.bitmap_written);
    for (uint8_t b : bits) ASSERT_EQ(b, 0x33);
}

}  // namespace
