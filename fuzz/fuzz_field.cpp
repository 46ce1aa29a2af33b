// Whole fields through the decode call: raw words, or a valid field (both
// fields of a full frame) with words flipped, set to delimiters or cut off;
// every picture type, small sizes of any shape, every depth, prepare-only.
// Nothing may be read or written outside the words and the bitmap, and a
// field that fails leaves the bitmap as the rules say.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "decode/convert.h"
#include "reconstruct/bitmap.h"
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 3) return 0;
    // Byte 0: bit 0 raw words or a valid field; bits 1-2 the depth; bit 3
    // prepare only; bit 4 a picture type (byte 1) or a small size (bytes 1
    // and 2). Then the words, or the mutations of the valid field.
    const uint8_t how = data[0];
    const bool raw = (how & 1) == 0;
    const uint32_t depths[4] = {24, 16, 32, 8};
    const uint32_t depth = depths[(how >> 1) & 3];
    const bool prepare_only = (how & 8) != 0;
    const bool typed = (how & 16) == 0;
    morvel::PictureSize picture;
    uint32_t type = data[1];
    if (typed) {
        picture = morvel::picture_size(type);
    } else {
        picture = {6u + data[1] % 91u, 6u + data[2] % 67u};
    }
    const uint8_t *rest = data + 3;
    const size_t rest_size = size - 3;

    std::vector<uint32_t> words;
    uint32_t tail_bytes = 0;
    if (raw) {
        words.resize(rest_size / 4);
        if (!words.empty()) std::memcpy(words.data(), rest, 4 * words.size());
        tail_bytes = static_cast<uint32_t>(rest_size % 4);
    } else {
        if (typed) {
            // Types 0 to 4 are the 720 x 576 frame and its reductions.
            words = frame(type <= 4 ? 576 : 486);
        } else {
            words = small_field(picture);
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
    // The words alone, so that a read past them is caught.
    std::vector<uint32_t> field(words);
    const uint32_t bytes = static_cast<uint32_t>(4 * field.size()) + (field.empty() ? 0 : tail_bytes);

    morvel::DecoderState &state = decoder();
    morvel::set_output_depth(state, depth);
    const uint32_t written_depth = state.output_depth;
    std::vector<uint8_t> bits(
        static_cast<size_t>(morvel::bitmap_row_size(picture.width, written_depth)) * picture.height, kFill);
    const uint32_t flags = (typed ? type : 0) | (prepare_only ? morvel::PREPARE_ONLY_FLAG : 0);
    const morvel::DecodeOutcome outcome =
        typed ? morvel::convert_with_outcome(state, field.empty() ? nullptr : field.data(), bits.data(), bytes, flags)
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
    if (prepare_only != (outcome.status == morvel::DecodeStatus::prepared_only)) fail();
    return 0;
}
