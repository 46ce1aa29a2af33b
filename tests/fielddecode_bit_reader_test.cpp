// The bit reader: the worked example, the delimiter rule, what a read at a
// delimiter or at the end leaves, and every operation against the reader
// stated over the flat stream of bits, words loaded ahead or not.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "fielddecode/bit_reader.h"
#include "tests/support/bit_streams.h"

namespace {

using morvel::BitReader;
using morvel::DELIMITER_WORD;
using morvel::reader_position;
using morvel::test::reader_over;
using morvel::test::ReaderState;
using morvel::test::state_of;

// An all-ones word is not always a delimiter: the word after it decides, so the cases below use it
// as plain data too.
constexpr uint32_t kOnes = DELIMITER_WORD;

TEST(BitReader, WorkedExampleAcrossTwoWords) {
    const std::vector<uint32_t> words = {0x12345678, 0x90123456};
    BitReader r = reader_over(words);
    EXPECT_EQ(morvel::read_bits(r, 8), 0x12u);
    EXPECT_EQ(morvel::read_bits(r, 16), 0x3456u);
    EXPECT_EQ(morvel::read_bits(r, 12), 0x789u);
    // The 12-bit read joins 0x78 from the first word with 0x9 from the second. The 28 bits left
    // over are held at the top of the word, and the position already counts both words.
    EXPECT_EQ(state_of(r), (ReaderState{0x01234560, 28, 2}));
}

TEST(BitReader, DelimiterRule) {
    struct Case {
        std::vector<uint32_t> words;
        uint32_t position;
        bool delimiter;
    };
    const Case cases[] = {
        {{kOnes, 0}, 0, true},        {{kOnes}, 0, false},            // the last word never is one
        {{5, kOnes}, 1, false},       {{kOnes, kOnes, 0}, 0, false},  // in a run only the last counts
        {{kOnes, kOnes, 0}, 1, true}, {{kOnes, kOnes, kOnes}, 1, false},
        {{0xFFFFFFFE, 0}, 0, false},  {{kOnes, 0}, 2, false},  // past the end
    };
    for (const Case &c : cases) {
        // The reader at the position: the words before it read whole, or
        // stepped over as delimiters.
        BitReader r = reader_over(c.words);
        // A read cannot cross a delimiter, so each word is first tried as one. The failed try
        // costs nothing here, because no bits are held at a word boundary, and two 16-bit reads
        // then take the word whole.
        for (uint32_t k = 0; k < c.position; ++k) {
            if (morvel::expect_delimiter(r)) continue;
            morvel::read_bits(r, 16);
            morvel::read_bits(r, 16);
        }
        ASSERT_EQ(reader_position(r), c.position);
        EXPECT_EQ(morvel::is_delimiter(r), c.delimiter) << "position " << c.position << " of " << c.words.size();
        // The pointer form looks at the word itself, so it is asked only for positions inside the
        // stream.
        if (c.position < c.words.size()) {
            EXPECT_EQ(morvel::is_delimiter_at(c.words.data() + c.position, c.words.data() + c.words.size()),
                      c.delimiter);
        }
    }
}

TEST(BitReader, SkipToDelimiterStopsOnItOrRunsToTheEnd) {
    const std::vector<uint32_t> last_all_ones = {1, 2, kOnes};
    BitReader r = reader_over(last_all_ones);
    morvel::skip_to_delimiter(r);
    EXPECT_EQ(reader_position(r), 3u);

    const std::vector<uint32_t> framed = {1, 2, kOnes, kOnes, 7};
    r = reader_over(framed);
    morvel::read_bits(r, 5);
    morvel::skip_to_delimiter(r);
    // The 27 bits left of the first word are dropped, and word 2 is passed over because another
    // all-ones word follows it.
    EXPECT_EQ(state_of(r), (ReaderState{0, 0, 3}));
    morvel::skip_to_delimiter(r);  // already there: stays
    EXPECT_EQ(reader_position(r), 3u);
    EXPECT_TRUE(morvel::expect_delimiter(r));
    EXPECT_EQ(reader_position(r), 4u);
}

TEST(BitReader, ReadIntoADelimiterDeliversZeroAndChangesNothing) {
    const std::vector<uint32_t> words = {0xABCDEF12, kOnes, 0x80000000};
    BitReader r = reader_over(words);
    EXPECT_EQ(morvel::read_bits(r, 16), 0xABCDu);
    EXPECT_EQ(morvel::read_bits(r, 12), 0xEF1u);
    const ReaderState before = state_of(r);  // 4 bits held
    // The fifth bit would have to come from the delimiter, so the whole read is refused, not cut
    // to the 4 bits held.
    EXPECT_EQ(morvel::read_bits(r, 5), 0u);
    EXPECT_EQ(state_of(r), before);
    morvel::skip_bits(r, 16);
    EXPECT_EQ(state_of(r), before);
    EXPECT_EQ(morvel::peek_bits16(r), 0x2FFFu);  // the held bits, then twelve ones
    EXPECT_EQ(morvel::read_bits(r, 4), 0x2u);    // what is held can still be read
    EXPECT_TRUE(morvel::expect_delimiter(r));
    EXPECT_EQ(morvel::read_bits(r, 1), 1u);
}

TEST(BitReader, ReadPastTheEndDeliversZeroAndChangesNothing) {
    const std::vector<uint32_t> words = {0x0000F00D};
    BitReader r = reader_over(words);
    morvel::skip_bits(r, 16);
    EXPECT_EQ(morvel::read_bits(r, 12), 0xF00u);
    const ReaderState before = state_of(r);
    EXPECT_EQ(morvel::peek_bits16(r), 0xD000u);  // zeros past the end
    EXPECT_EQ(morvel::read_bits(r, 5), 0u);
    morvel::skip_bits(r, 8);
    EXPECT_EQ(state_of(r), before);
    EXPECT_EQ(morvel::read_bits(r, 4), 0xDu);
    EXPECT_EQ(morvel::peek_bits16(r), 0u);
}

TEST(BitReader, ExpectDelimiterDropsTheHeldBitsEvenWhenItFails) {
    const std::vector<uint32_t> words = {0x12345678, 0x9ABCDEF0, kOnes, 1};
    BitReader r = reader_over(words);
    morvel::read_bits(r, 3);
    EXPECT_FALSE(morvel::expect_delimiter(r));
    // The 29 held bits are gone although word 1 is no delimiter; the next read therefore starts at
    // 0x9A.
    EXPECT_EQ(state_of(r), (ReaderState{0, 0, 1}));
    EXPECT_EQ(morvel::read_bits(r, 8), 0x9Au);
    EXPECT_TRUE(morvel::expect_delimiter(r));
    EXPECT_EQ(state_of(r), (ReaderState{0, 0, 3}));
}

TEST(BitReader, PeekTakesADelimiterAsOnesAndTheHeldBitsFirst) {
    const std::vector<uint32_t> words = {0xF0000000, kOnes, 0};
    BitReader r = reader_over(words);
    morvel::skip_bits(r, 4);
    EXPECT_EQ(morvel::peek_bits16(r), 0x0000u);
    morvel::skip_bits(r, 16);
    morvel::skip_bits(r, 8);  // 4 zero bits held
    EXPECT_EQ(morvel::reader_bits_held(r), 4);
    EXPECT_EQ(morvel::peek_bits16(r), 0x0FFFu);
}

// The reader's behaviour stated over the flat stream of bits: the position P
// counts consumed bits, and a read succeeds only when it ends at or before
// the first delimiter word (or the end) at or after the word being read.
struct FlatReader {
    // Held by reference, so the words must outlive the model.
    const std::vector<uint32_t> &words;
    uint64_t P = 0;

    // Bit 0 is the top bit of word 0, and bits past the end are zero.
    uint32_t bit(uint64_t k) const {
        const uint64_t w = k / 32;
        return w < words.size() ? (words[w] >> (31 - k % 32)) & 1 : 0;
    }
    // Does not stop at delimiters, which is what a peek shows: a delimiter's ones, then whatever
    // follows.
    uint32_t bits(uint64_t from, int n) const {
        uint32_t v = 0;
        for (int k = 0; k < n; ++k) v = v << 1 | bit(from + static_cast<uint64_t>(k));
        return v;
    }
    // Needing a following word that is not all ones rules out both the last word and all but the
    // last of a run.
    bool delimiter(uint64_t w) const { return w + 1 < words.size() && words[w] == kOnes && words[w + 1] != kOnes; }
    // Rounds up, so a partly read word counts as taken: P = 36 gives 2.
    uint64_t word_position() const { return (P + 31) / 32; }
    // The search starts after the partly read word, whose held bits stay readable. With P = 28 and
    // a delimiter in word 1 the limit is 32: a read of 4 fits, one of 5 does not. On a delimiter
    // the limit equals P, so nothing can be read.
    uint64_t limit() const {
        uint64_t w = word_position();
        while (w < words.size() && !delimiter(w)) ++w;
        return w * 32;
    }
    uint32_t read(int n) {
        if (P + static_cast<uint64_t>(n) > limit()) return 0;
        const uint32_t v = bits(P, n);
        P += static_cast<uint64_t>(n);
        return v;
    }
    // Aligning comes before the check, so held bits are lost even when the answer is false.
    bool expect() {
        P = word_position() * 32;
        if (!delimiter(P / 32)) return false;
        P += 32;
        return true;
    }
    void skip_to() {
        P = word_position() * 32;
        while (P / 32 < words.size() && !delimiter(P / 32)) P += 32;
    }
    void drop() { P = word_position() * 32; }
    // Unlike read, this takes delimiters as ordinary words; only the number left matters. A
    // refusal leaves out untouched but has already dropped the held bits. P never passes the end,
    // so the subtraction cannot wrap.
    bool take_words(uint32_t *out, uint32_t count) {
        drop();
        if (words.size() - P / 32 < count) return false;
        for (uint32_t k = 0; k < count; ++k) out[k] = words[P / 32 + k];
        P += 32ull * count;
        return true;
    }
    ReaderState state() const {
        const uint32_t position = static_cast<uint32_t>(word_position());
        const int32_t held = static_cast<int32_t>(position * 32ull - P);
        // With nothing held the shift would be by 32, which is undefined, and position may be 0.
        // For P = 36 in the worked example, position is 2, held is 28, and 0x90123456 shifted left
        // by 4 gives 0x01234560.
        return {held ? words[position - 1] << (32 - held) : 0, held, position};
    }
};

// The reader loads words ahead of the format's reader (a refill, any read):
// whatever it holds, each operation leaves it where the flat stream says.
TEST(BitReader, AgreesWithTheFlatStreamOnRandomOperations) {
    // A fixed seed repeats the same streams and operations, so a reported trial and step can be
    // found again.
    std::mt19937 rng(20261222);
    for (int trial = 0; trial < 300; ++trial) {
        const std::vector<uint32_t> words = morvel::test::random_stream(rng, 1 + rng() % 24);
        BitReader r = reader_over(words);
        FlatReader model{words};
        for (int step = 0; step < 400; ++step) {
            const int n = 1 + static_cast<int>(rng() % 16);
            switch (rng() % 16) {
                case 0:
                    ASSERT_EQ(morvel::expect_delimiter(r), model.expect());
                    break;
                case 1:
                    morvel::skip_to_delimiter(r);
                    model.skip_to();
                    break;
                case 2:
                    morvel::drop_held_bits(r);
                    model.drop();
                    break;
                case 3: {
                    uint32_t got[3] = {}, expected[3] = {};
                    const uint32_t count = 1 + static_cast<uint32_t>(rng() % 3);
                    ASSERT_EQ(morvel::read_words(r, got, count), model.take_words(expected, count));
                    // Compared after a refusal as well: both arrays must then still be zero.
                    for (uint32_t k = 0; k < count; ++k) ASSERT_EQ(got[k], expected[k]);
                    break;
                }
                case 4:
                case 5:
                    // The model does not move here, so the state check after the switch shows that
                    // loading ahead stays invisible.
                    morvel::reader_refill(r);
                    ASSERT_EQ(morvel::is_delimiter(r), model.delimiter(model.word_position()));
                    break;
                case 6:
                case 7:
                case 8:
                    morvel::skip_bits(r, n);
                    // A skip is a read with its result ignored, so one that does not fit moves
                    // neither side.
                    model.read(n);
                    break;
                default:
                    // The peek must come before the read, while P is still where the peeked bits
                    // start.
                    ASSERT_EQ(morvel::peek_bits16(r), model.bits(model.P, 16));
                    ASSERT_EQ(morvel::read_bits(r, n), model.read(n)) << "n " << n;
                    break;
            }
            ASSERT_EQ(state_of(r), model.state()) << "trial " << trial << " step " << step;
            // The end is judged by whole words: 4 bits still held from the last word already count
            // as at the end.
            ASSERT_EQ(morvel::reader_at_end(r), model.word_position() >= words.size());
        }
    }
}

}  // namespace
