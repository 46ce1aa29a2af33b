// Field streams split and resynchronised: four valid pictures back to back
// (single fields of a small size, full frames, or a view of full frames at a
// reduced type) with words flipped, zeroed, made delimiters, taken out or
// put in and the stream cut, or raw words; read in chunks of the input's
// choosing. The pieces must follow each other from the stream's first word
// to its last, never overlap or go back, and stay within the words read;
// every piece that begins with a field header decodes without reading
// outside it.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

#include "cli/field_stream.h"
#include "decode/convert.h"
#include "tests/support/fields.h"

namespace {

[[noreturn]] void fail() {
    __builtin_trap();
}

struct Kind {
    uint32_t width, height;      // the decode's size
    uint32_t coded_width, coded_height;  // the pictures'
    bool two_fields;
};

// Single fields, a full frame, and a frame seen at type 1.
constexpr Kind kKinds[] = {{45, 36, 45, 36, false}, {96, 72, 96, 72, false}, {720, 486, 720, 486, true},
                           {360, 243, 720, 486, true}};

const std::vector<uint32_t> &picture_words(const Kind &k, uint32_t seed) {
    static std::map<std::pair<uint32_t, uint32_t>, std::vector<uint32_t>> made;
    const auto key = std::make_pair(k.coded_width * 1000 + k.coded_height, seed);
    auto it = made.find(key);
    if (it == made.end()) {
        const auto p = morvel::test::make_test_picture(static_cast<int32_t>(k.coded_width),
                                                       static_cast<int32_t>(k.coded_height), seed);
        it = made.emplace(key, morvel::test::encode_planes(p, morvel::test::realistic_settings()).words).first;
    }
    return it->second;
}

morvel::DecoderState &decoder() {
    static morvel::DecoderState *state = new morvel::DecoderState();
    return *state;
}

}  // namespace

// Byte 0: bits 0-1 the kind, bit 2 raw words; byte 1: the read chunk in
// units of 4 bytes less one (1 to 256 words). Then the raw words, or
// mutations of 5 bytes each: the operation, a position (16 bits, in words,
// taken modulo the stream), a value (16 bits).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 2) return 0;
    const Kind &kind = kKinds[data[0] & 3];
    const bool raw = (data[0] & 4) != 0;
    const std::size_t chunk = 4 * (static_cast<std::size_t>(data[1]) + 1);
    data += 2;
    size -= 2;

    std::vector<uint32_t> words;
    if (raw) {
        words.resize(size / 4);
        if (!words.empty()) std::memcpy(words.data(), data, words.size() * 4);
    } else {
        for (uint32_t seed = 0; seed < 4; ++seed) {
            const std::vector<uint32_t> &w = picture_words(kind, seed);
            words.insert(words.end(), w.begin(), w.end());
        }
        for (std::size_t m = 0; m + 5 <= size && m < 5 * 16; m += 5) {
            if (words.empty()) break;
            const std::size_t at = (data[m + 1] | static_cast<std::size_t>(data[m + 2]) << 8) * 37 % words.size();
            const uint32_t value = data[m + 3] | static_cast<uint32_t>(data[m + 4]) << 8;
            switch (data[m] % 6) {
                case 0: words[at] ^= 1u << (value % 32); break;
                case 1: words[at] = 0; break;
                case 2: words[at] = morvel::DELIMITER_WORD; break;
                case 3: words.erase(words.begin() + static_cast<std::ptrdiff_t>(at),
                                    words.begin() + static_cast<std::ptrdiff_t>(std::min(words.size(), at + value % 200)));
                    break;
                case 4: words.insert(words.begin() + static_cast<std::ptrdiff_t>(at), value % 200, value * 2654435761u); break;
                default: words.resize(at); break;
            }
        }
    }

    // The words as a stream of bytes in the machine's order, read in chunks.
    const uint8_t *bytes = reinterpret_cast<const uint8_t *>(words.data());
    const std::size_t total = words.size() * 4;
    std::size_t read = 0;
    morvel::cli::WordWindow window(
        [&](uint8_t *out, std::size_t n) {
            const std::size_t give = std::min({n, chunk, total - read});
            if (give != 0) std::memcpy(out, bytes + read, give);
            read += give;
            return give;
        },
        morvel::cli::WordOrder::native);
    morvel::cli::StreamSplitter splitter(window, kind.two_fields);
    uint64_t expected = 0;
    for (std::size_t steps = 0;; ++steps) {
        if (steps > words.size() + 1) fail();  // no progress
        const std::optional<morvel::cli::StreamPiece> piece = splitter.next();
        if (!piece) break;
        if (piece->begin != expected || piece->end <= piece->begin || piece->end > words.size()) fail();
        if (piece->second < piece->begin || piece->second > piece->end) fail();
        if (piece->begin < window.base() || piece->end > window.end()) fail();
        uint64_t resume = piece->end;
        if (piece->kind == morvel::cli::StreamPiece::Kind::picture) {
            if (!morvel::cli::field_starts_at(window.span(piece->begin, piece->end), 0)) fail();
            // Exactly the piece's words, in a buffer of their own.
            const std::span<const uint32_t> span = window.span(piece->begin, piece->end);
            const std::vector<uint32_t> own(span.begin(), span.end());
            const morvel::DecodeOutcome outcome = morvel::decode_with_outcome(
                decoder(), own.data(), nullptr, static_cast<uint32_t>(own.size() * 4), {kind.width, kind.height}, 0);
            for (int32_t k = 0; k < outcome.fields_read; ++k)
                if (outcome.field_end[k] > own.size()) fail();
            resume = morvel::cli::resume_after(*piece, outcome, true);
            if (resume <= piece->begin || resume > piece->end) fail();
            if (resume != piece->end) splitter.resume_at(resume);
        }
        window.drop_before(resume);
        expected = resume;
    }
    // Every word was in a piece.
    if (expected != words.size()) fail();
    return 0;
}
