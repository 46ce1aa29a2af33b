/*
 * Converts between the bytes of a field file and 32-bit words in the machine's order. Reading
 * loads the whole file under a size limit and then converts it; writing converts first and passes
 * all the bytes to write_file at once. Big-endian order is handled as a plain byte swap, which
 * assumes a little-endian machine.
 */
#include "cli/field_file.h"

#include <cstring>

#include "cli/files.h"
#include "cli/tool_error.h"
#include "morvel.h"

namespace morvel::cli {
namespace {

// Far above the largest field the decoder can be given.
constexpr std::size_t kMaxFieldFileBytes = std::size_t{64} << 20;

}  // namespace

std::vector<uint32_t> words_from_bytes(std::span<const uint8_t> bytes, WordOrder order) {
    // The division drops an incomplete last word: 10 bytes give 2 words.
    std::vector<uint32_t> words(bytes.size() / 4);
    if (words.empty()) return words;
    if (order == WordOrder::big_endian)
        swap_word(bytes.data(), words.data(), static_cast<int32_t>(words.size()));
    else
        std::memcpy(words.data(), bytes.data(), words.size() * 4);
    return words;
}

std::vector<uint32_t> read_field_file(const std::filesystem::path &path, WordOrder order) {
    const std::vector<uint8_t> bytes = read_file(path, kMaxFieldFileBytes);
    // Fewer than 4 bytes would give no words at all, so callers get at least one.
    if (bytes.size() < 4) throw ToolError(path.string() + ": " + std::to_string(bytes.size()) + " bytes, not a field");
    return words_from_bytes(bytes, order);
}

std::vector<uint8_t> bytes_from_words(std::span<const uint32_t> words, WordOrder order) {
    std::vector<uint8_t> bytes(words.size() * 4);
    if (words.empty()) return bytes;
    // swap_word reverses the bytes of each word whichever way it goes.
    if (order == WordOrder::big_endian)
        swap_word(words.data(), bytes.data(), static_cast<int32_t>(words.size()));
    else
        std::memcpy(bytes.data(), words.data(), bytes.size());
    return bytes;
}

void write_field_file(const std::filesystem::path &path, std::span<const uint32_t> words, WordOrder order) {
    write_file(path, bytes_from_words(words, order));
}

}  // namespace morvel::cli
