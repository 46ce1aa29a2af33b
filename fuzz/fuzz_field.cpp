// Whole fields through the decode call: raw words, or a valid field (both
// fields of a full frame) with words flipped, set to delimiters or cut off;
// every picture type, small sizes of any shape, every depth, prepare-only.
// Nothing may be read or written outside the words and the bitmap, and a
// field that fails leaves the bitmap as the rules say.
//
// Built with MORVEL_FUZZ_C_INTERFACE (target fuzz_field_api), the same
// fields go through the C interface's decoder instead, with a layout of the
// input's choosing: any stride, both orientations, the words in either order
// and at any alignment, buffers exact or short, and invalid choices. It must
// write exactly the decode call's pixels in that layout, or refuse as its
// checks say.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "decode/convert.h"
#include "libmorvel.h"
#include "reconstruct/bitmap.h"
#include "tests/support/bitmaps.h"
#include "tests/support/fields.h"

namespace {

constexpr uint8_t kFill = 0xA7;

morvel::DecoderState &decoder() {
    static morvel::DecoderState *state = new morvel::DecoderState();
    return *state;
}

// A realistic frame of two fields for the 720 x 576 and 720 x 486 types.
const std::vector<uint32_t> &frame(uint32_t frame_height) {
    static std::map<uint32_t, std::vector<uint32_t>> frames;
    auto it = frames.find(frame_height);
    if (it == frames.end()) {
        const auto picture = morvel::test::make_test_picture(720, static_cast<int32_t>(frame_height), 1);
        it =
            frames.emplace(frame_height, morvel::test::encode_planes(picture, morvel::test::realistic_settings()).words)
                .first;
    }
    return it->second;
}

// A valid field of a small picture of its own size, made once per size.
const std::vector<uint32_t> &small_field(morvel::PictureSize picture) {
    static std::map<std::pair<uint32_t, uint32_t>, std::vector<uint32_t>> fields;
    const auto key = std::make_pair(picture.width, picture.height);
    auto it = fields.find(key);
    if (it == fields.end()) {
        const auto p = morvel::test::make_test_picture(
            static_cast<int32_t>(picture.width), static_cast<int32_t>(picture.height), picture.width + picture.height);
        it = fields.emplace(key, morvel::test::encode_planes(p, morvel::test::realistic_settings()).words).first;
    }
    return it->second;
}

[[noreturn]] void fail() {
    __builtin_trap();
}

// What an input asks for. Byte 0: bit 0 raw words or a valid field; bits 1-2
// the depth; bit 3 prepare only; bit 4 a picture type (byte 1) or a small
// size (bytes 1 and 2). From byte `first`: the words, or the mutations of the
// valid field.
struct FieldInput {
    bool typed;
    uint32_t type;
    morvel::PictureSize picture;
    uint32_t depth;
    bool prepare_only;
    std::vector<uint32_t> words;
    uint32_t bytes;  // the size passed: the words and up to 3 bytes more
};

FieldInput read_input(const uint8_t *data, size_t size, size_t first) {
    FieldInput in;
    const uint8_t how = data[0];
    const bool raw = (how & 1) == 0;
    const uint32_t depths[4] = {24, 16, 32, 8};
    in.depth = depths[(how >> 1) & 3];
    in.prepare_only = (how & 8) != 0;
    in.typed = (how & 16) == 0;
    in.type = data[1];
    if (in.typed) {
        in.picture = morvel::picture_size(in.type);
    } else {
        in.picture = {6u + data[1] % 91u, 6u + data[2] % 67u};
    }
    const uint8_t *rest = data + first;
    const size_t rest_size = size - first;

    std::vector<uint32_t> &words = in.words;
    uint32_t tail_bytes = 0;
    if (raw) {
        words.resize(rest_size / 4);
        if (!words.empty()) std::memcpy(words.data(), rest, 4 * words.size());
        tail_bytes = static_cast<uint32_t>(rest_size % 4);
    } else {
        if (in.typed) {
            // Types 0 to 4 are the 720 x 576 frame and its reductions.
            words = frame(in.type <= 4 ? 576 : 486);
        } else {
            words = small_field(in.picture);
        }
        // Mutations of 5 bytes: operation, word position, value.
        for (size_t i = 0; i + 5 <= rest_size && !words.empty(); i += 5) {
            const uint8_t op = rest[i];
            const uint32_t pos = (static_cast<uint32_t>(rest[i + 1]) | static_cast<uint32_t>(rest[i + 2]) << 8) %
                                 static_cast<uint32_t>(words.size());
            const uint32_t value = static_cast<uint32_t>(rest[i + 3]) | static_cast<uint32_t>(rest[i + 4]) << 8;
            switch (op & 3) {
                case 0:
                    words[pos] ^= value << (op >> 4);
                    break;
                case 1:
                    words[pos] = morvel::DELIMITER_WORD;
                    break;
                case 2:
                    words[pos] = value | value << 16;
                    break;
                case 3:
                    words.resize(pos);
                    break;
            }
        }
        tail_bytes = rest_size % 5 % 4;
    }
    in.bytes = static_cast<uint32_t>(4 * words.size()) + (words.empty() ? 0 : tail_bytes);
    return in;
}

int fuzz_decode_call(const uint8_t *data, size_t size) {
    if (size < 3) return 0;
    const FieldInput in = read_input(data, size, 3);
    const morvel::PictureSize picture = in.picture;
    // The words alone, so that a read past them is caught.
    std::vector<uint32_t> field(in.words);
    const uint32_t bytes = in.bytes;

    morvel::DecoderState &state = decoder();
    morvel::set_output_depth(state, in.depth);
    const uint32_t written_depth = state.output_depth;
    std::vector<uint8_t> bits(
        static_cast<size_t>(morvel::bitmap_row_size(picture.width, written_depth)) * picture.height, kFill);
    const uint32_t flags = (in.typed ? in.type : 0) | (in.prepare_only ? morvel::PREPARE_ONLY_FLAG : 0);
    const morvel::DecodeOutcome outcome =
        in.typed
            ? morvel::convert_with_outcome(state, field.empty() ? nullptr : field.data(), bits.data(), bytes, flags)
            : morvel::decode_with_outcome(state, field.empty() ? nullptr : field.data(), bits.data(), bytes, picture,
                                          flags);

    if (outcome.result != 0) fail();
    bool untouched = true;
    for (uint8_t b : bits) untouched = untouched && b == kFill;
    switch (outcome.status) {
        case morvel::DecodeStatus::prepared_only:
        case morvel::DecodeStatus::first_field_failed:
            if (!untouched || outcome.bitmap_written) fail();
            break;
        case morvel::DecodeStatus::decoded:
        case morvel::DecodeStatus::second_field_missing:
        case morvel::DecodeStatus::second_field_failed:
            if (!outcome.bitmap_written || untouched) fail();
            if (outcome.status != morvel::DecodeStatus::decoded && !state.geometry.full_frame) fail();
            break;
        default:
            fail();
    }
    if (in.prepare_only != (outcome.status == morvel::DecodeStatus::prepared_only)) fail();
    return 0;
}

morvel_decoder *c_decoder() {
    static morvel_decoder *handle = morvel_decoder_create();
    return handle;
}

// Bytes 3 to 5 choose the layout. Byte 3: bits 0-1 the orientation (2 and 3
// invalid), bits 2-3 the words (native, native one byte off a word boundary,
// most significant byte first, an invalid order), bits 4-6 the stride, bit 7
// a type above 255. Byte 4: stride bytes added or taken away. Byte 5: bit 7
// a buffer short by 1 to 16 bytes; the rest, the size of the text buffer.
int fuzz_c_interface(const uint8_t *data, size_t size) {
    if (size < 6) return 0;
    const FieldInput in = read_input(data, size, 6);
    const uint8_t choice = data[3], stride_bytes = data[4], buffer_choice = data[5];

    morvel_decode_params params;
    morvel_decode_params_init(&params);
    if (in.typed) {
        params.type = in.type | ((choice & 0x80) ? 0x100u : 0u);
    } else {
        params.width = in.picture.width;
        params.height = in.picture.height;
    }
    params.depth = in.depth;
    const int32_t orientations[4] = {MORVEL_TOP_DOWN, MORVEL_BOTTOM_UP, 2, -1};
    params.orientation = orientations[choice & 3];
    const int order = (choice >> 2) & 3;
    params.word_order = order == 2 ? MORVEL_WORDS_MSB_FIRST : order == 3 ? 7 : MORVEL_WORDS_NATIVE;
    const size_t pixel_bytes = static_cast<size_t>(in.picture.width) * (in.depth / 8);
    const size_t row_size = morvel::bitmap_row_size(in.picture.width, in.depth);
    switch ((choice >> 4) & 7) {
        case 0:
            params.stride = 0;
            break;
        case 1:
            params.stride = pixel_bytes;
            break;
        case 2:
            params.stride = pixel_bytes + stride_bytes;
            break;
        case 3:
            params.stride = row_size + stride_bytes;
            break;
        case 4:
            params.stride = pixel_bytes > stride_bytes ? pixel_bytes - 1 - stride_bytes % pixel_bytes : 1;
            break;
        case 5:
            params.stride = SIZE_MAX - stride_bytes;
            break;
        default:
            params.stride = pixel_bytes + 4 * static_cast<size_t>(stride_bytes);
            break;
    }

    morvel_picture_layout layout{};
    morvel_status expected = morvel_decode_layout(&params, &layout);
    size_t buffer_size = 64;
    if (expected == MORVEL_OK) {
        const size_t short_by = (buffer_choice & 0x80) ? 1 + buffer_choice % 16u : 0;
        buffer_size = layout.buffer_size - short_by;
        if (order == 3) {
            expected = MORVEL_ERROR_BAD_ARGUMENT;
        } else if (short_by != 0) {
            expected = MORVEL_ERROR_BUFFER_TOO_SMALL;
        }
    }

    // The words in the order chosen, in an allocation of their own.
    std::vector<uint8_t> bytes(in.bytes + 1);
    for (size_t i = 0; i < in.words.size(); ++i) {
        uint32_t w = in.words[i];
        if (params.word_order == MORVEL_WORDS_MSB_FIRST) w = __builtin_bswap32(w);
        std::memcpy(bytes.data() + (order == 1 ? 1 : 0) + 4 * i, &w, 4);
    }
    const uint8_t *words = in.bytes == 0 ? nullptr : bytes.data() + (order == 1 ? 1 : 0);
    std::vector<uint8_t> pixels(buffer_size, kFill);
    morvel_outcome outcome;
    const morvel_status status =
        morvel_decode(c_decoder(), words, in.bytes, &params, pixels.data(), pixels.size(), &outcome);
    if (status != outcome.status) fail();

    char text[128];
    const size_t text_size = buffer_choice & 0x7F;
    std::memset(text, 'x', sizeof text);
    const size_t length = morvel_outcome_text(&outcome, text, text_size);
    if (text_size != 0 && std::strlen(text) != std::min(length, text_size - 1)) fail();

    bool untouched = true;
    for (uint8_t b : pixels) untouched = untouched && b == kFill;
    if (expected != MORVEL_OK) {
        if (status != expected || !untouched || outcome.bitmap_written) fail();
        return 0;
    }
    // The decode call's pixels, placed in the layout.
    morvel::DecoderState &state = decoder();
    morvel::set_output_depth(state, in.depth);
    std::vector<uint8_t> bits(row_size * layout.height, kFill);
    const morvel::DecodeOutcome reference = morvel::decode_with_outcome(
        state, in.words.empty() ? nullptr : in.words.data(), bits.data(), in.bytes, {layout.width, layout.height}, 0);
    if ((status == MORVEL_OK) != (reference.status == morvel::DecodeStatus::decoded)) fail();
    if (outcome.bitmap_written != (reference.bitmap_written ? 1 : 0) || outcome.fields_read != reference.fields_read)
        fail();
    std::vector<uint8_t> placed(buffer_size, kFill);
    if (reference.bitmap_written)
        morvel::test::place_rows(bits.data(), layout.width, layout.height, in.depth, layout.stride,
                                 params.orientation == MORVEL_TOP_DOWN, placed.data());
    if (placed != pixels) fail();
    for (int32_t k = 0; k < reference.fields_read; ++k) {
        if (outcome.fields[k].code != reference.fields[k].code ||
            outcome.fields[k].band_position != reference.fields[k].band_position ||
            outcome.fields[k].truncated_band_position != reference.fields[k].truncated_band_position)
            fail();
    }
    return 0;
}

#if defined(MORVEL_FUZZ_C_INTERFACE)
constexpr bool kThroughCInterface = true;
#else
constexpr bool kThroughCInterface = false;
#endif

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    return kThroughCInterface ? fuzz_c_interface(data, size) : fuzz_decode_call(data, size);
}
