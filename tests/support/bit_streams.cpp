/*
 * Wraps word vectors in readers, takes snapshots of a reader's state that can be compared and
 * printed, and draws random words that mix plain values with delimiters, zeros and long runs of
 * ones.
 */
#include "tests/support/bit_streams.h"

#include "fielddecode/bit_reader.h"

namespace morvel::test {

BitReader reader_over(const std::vector<uint32_t> &words) {
    BitReader reader{};
    reader_reset(reader, words.data(), static_cast<uint32_t>(words.size()));
    return reader;
}

ReaderState state_of(const BitReader &reader) {
    return {reader_bit_buffer(reader), reader_bits_held(reader), reader_position(reader)};
}

std::ostream &operator<<(std::ostream &os, const ReaderState &s) {
    return os << "{buffer " << std::hex << s.bit_buffer << std::dec << ", held " << s.bits_held << ", position "
              << s.position << "}";
}

std::vector<uint32_t> random_stream(std::mt19937 &rng, size_t word_count) {
    std::uniform_int_distribution<int> kind(0, 15);
    std::uniform_int_distribution<int> shift(0, 31);
    std::vector<uint32_t> words;
    words.reserve(word_count);
    while (words.size() < word_count) {
        const uint32_t r = static_cast<uint32_t>(rng());
        switch (kind(rng)) {
            case 0:  // a run of all-ones words: a delimiter, or none
                words.push_back(DELIMITER_WORD);
                if (r & 1) words.push_back(DELIMITER_WORD);
                break;
            case 1:
                words.push_back(0);
                break;
            case 2:
            case 3:
            case 4:  // many leading ones somewhere in the word
                // The shifted mask keeps 20 one bits up to a shift of 12 and then loses them at
                // the low end: shift 4 gives 0x0FFFFF00, shift 31 gives 1.
                words.push_back(r | (0xFFFFF000u >> shift(rng)));
                break;
            default:
                words.push_back(r);
                break;
        }
    }
    // A pair of delimiters can overshoot by one: with 7 of 8 words held it makes 9, and the cut
    // restores the size asked for.
    words.resize(word_count);
    return words;
}

}  // namespace morvel::test
