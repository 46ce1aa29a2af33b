// Band coefficient decoding over arbitrary words: the table-driven decoder
// must agree with the plain one, coefficients, reader position and whether
// the words ran out alike, and neither may read or write outside the words
// and the band.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "fielddecode/bit_reader.h"
#include "fielddecode/coefficients.h"
#include "fielddecode/field.h"
#include "fielddecode/huffman.h"

namespace {

morvel::HuffmanTables &built_tables() {
    static morvel::HuffmanTables *tables = [] {
        auto *t = new morvel::HuffmanTables();
        morvel::build_huffman_tables(*t);
        return t;
    }();
    return *tables;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 4) return 0;
    // Byte 0: mode, component, bits to skip first. Bytes 1-3: the count,
    // below 4096 unless the top bit of byte 3 asks for a large band.
    const int32_t mode = data[0] & 1;
    const int32_t component = (data[0] >> 1) % 3;
    const int32_t skip = data[0] >> 3;
    const int32_t low = data[1] | data[2] << 8;
    const int32_t count =
        data[3] & 0x80 ? (low | (data[3] & 0x7F) << 16) % (morvel::kBandScratchEntries + 1) : low % 4096;
    // The words in their own allocation, so that a read past them is caught.
    const size_t word_count = (size - 4) / 4;
    std::unique_ptr<uint32_t[]> words(new uint32_t[word_count > 0 ? word_count : 1]);
    if (word_count > 0) std::memcpy(words.get(), data + 4, word_count * 4);

    morvel::HuffmanTables &tables = built_tables();
    morvel::select_huffman_table(tables, mode, component);
    morvel::BitReader start{};
    morvel::reader_reset(start, words.get(), static_cast<uint32_t>(word_count));
    if (skip > 0) morvel::skip_bits(start, skip > 16 ? 16 : skip);
    if (skip > 16) morvel::skip_bits(start, skip - 16);

    static std::vector<int16_t> plain(morvel::kBandScratchEntries), fast(morvel::kBandScratchEntries);
    morvel::BitReader a = start, b = start;
    morvel::decode_band_coefficients_ref(a, *tables.current, mode, plain.data(), count);
    morvel::decode_band_coefficients(b, *tables.current, mode, fast.data(), count);
    if (morvel::reader_position(a) != morvel::reader_position(b) ||
        morvel::reader_bit_buffer(a) != morvel::reader_bit_buffer(b) ||
        morvel::reader_bits_held(a) != morvel::reader_bits_held(b) || a.overrun != b.overrun)
        std::abort();
    if (std::memcmp(plain.data(), fast.data(), static_cast<size_t>(count) * sizeof(int16_t)) != 0) std::abort();
    return 0;
}
