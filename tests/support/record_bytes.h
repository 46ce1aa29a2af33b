// Helpers of the recording-record tests: random record bytes, output records
// pre-filled with noise, and a reading of big-endian bit fields that the tests
// use to state each layout as a table of offsets.
#pragma once

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace morvel::test {

inline std::vector<uint8_t> random_bytes(std::mt19937 &rng, std::size_t n) {
    std::vector<uint8_t> bytes(n);
    for (uint8_t &b : bytes) b = static_cast<uint8_t>(rng());
    return bytes;
}

// Where a value lies in a record: `width` bytes at `offset`, most significant
// first, of which `bit_count` bits from `low_bit` upwards are taken and placed
// at `to_bit` of the result.
struct Bits {
    int offset;
    int width;
    int low_bit;
    int bit_count;
    int to_bit;
};

constexpr Bits byte_at(int offset) { return {offset, 1, 0, 8, 0}; }
constexpr Bits be16_at(int offset) { return {offset, 2, 0, 16, 0}; }
constexpr Bits be32_at(int offset) { return {offset, 4, 0, 32, 0}; }
constexpr Bits bits_at(int offset, int low_bit, int bit_count, int to_bit = 0) {
    return {offset, 1, low_bit, bit_count, to_bit};
}

inline uint32_t read_bits(const uint8_t *record, const Bits &bits) {
    uint64_t value = 0;
    for (int i = 0; i < bits.width; ++i) value = (value << 8) | record[bits.offset + i];
    const uint64_t mask = (uint64_t{1} << bits.bit_count) - 1;
    return static_cast<uint32_t>(((value >> bits.low_bit) & mask) << bits.to_bit);
}

// Stores the low `size` bytes of value at offset, in the machine's order, as
// the host reads the output records.
inline void put_native(uint8_t *record, int offset, int size, uint32_t value) {
    switch (size) {
        case 1: record[offset] = static_cast<uint8_t>(value); break;
        case 2: {
            const auto v = static_cast<uint16_t>(value);
            std::memcpy(record + offset, &v, 2);
            break;
        }
        default: std::memcpy(record + offset, &value, 4); break;
    }
}

inline uint32_t native32_at(const uint8_t *record, int offset) {
    uint32_t v;
    std::memcpy(&v, record + offset, 4);
    return v;
}

// A version byte that selects the given form, 0 to 3, by the version rule.
inline uint8_t random_version_of_form(std::mt19937 &rng, int form) {
    if (form != 0) return static_cast<uint8_t>(16 * form + rng() % 16);
    const uint8_t v = static_cast<uint8_t>(rng() % (256 - 48));
    return v < 16 ? v : static_cast<uint8_t>(v + 48);
}

// The largest block header: form 4 with 255 field entries of 6 bytes.
inline constexpr std::size_t kLargestBlockHeader = 412 + 255 * 6;

// Random bytes laid out as a block header of the given form, 0 to 4: a version
// byte of the form, and the form-4 marker in bytes 24 and 25 exactly in form 4.
inline std::vector<uint8_t> random_block_header(std::mt19937 &rng, int form, std::size_t size = kLargestBlockHeader) {
    std::vector<uint8_t> header = random_bytes(rng, size);
    if (form == 4) {
        header[24] = 0x24;
        header[25] = 0x40;
        return header;
    }
    header[13] = random_version_of_form(rng, form);
    if (header[24] == 0x24 && header[25] == 0x40) header[25] = 0x41;
    return header;
}

}  // namespace morvel::test
