// Field files: the compressed words of one picture (one field, or the two
// fields of a full frame back to back), stored most significant byte first as
// the recording files keep them, or in the machine's order (little-endian
// dumps) with --native-order. Trailing bytes that do not fill a word are
// ignored, as the decoder ignores them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace morvel::cli {

enum class WordOrder { big_endian, native };

// Words in the machine's order, ready for the decoder.
std::vector<uint32_t> words_from_bytes(std::span<const uint8_t> bytes, WordOrder order);
std::vector<uint32_t> read_field_file(const std::filesystem::path &path, WordOrder order);

std::vector<uint8_t> bytes_from_words(std::span<const uint32_t> words, WordOrder order);
void write_field_file(const std::filesystem::path &path, std::span<const uint32_t> words, WordOrder order);

}  // namespace morvel::cli
