// The bit reader: the worked example, the delimiter rule, what a read at a
// delimiter or at the end leaves, and the cached cursor of the coefficient
// loop against the plain reader on random streams.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "fielddecode/bit_reader.h"
#include "tests/support/bit_streams.h"

namespace {

using morvel::BitReader;
using morvel::DELIMITER_WORD;
using morvel::test::reader_over;

constexpr uint32_t kOnes = DELIMITER_WORD;

// The part of the reader that the tests compare as a whole: the unread bits, how many there are,
// and the index of the next word to load. The overrun flag is not included.
struct ReaderState {
    uint32_t bit_buffer;
    int32_t bits_held;
    uint32_t position;
    bool operator==(const ReaderState &) const = default;
};

ReaderState state_of(const BitReader &r) {
    return {r.bit_buffer, r.bits_held, r.position};
}

// Lets a failed comparison print the fields. The stream goes back to decimal after the buffer,
// since std::hex would otherwise stick for the numbers that follow.
std::ostream &operator<<(std::ostream &os, const ReaderState &s) {
    return os << "{buffer " << std::hex << s.bit_buffer << std::dec << ", held " << s.bits_held << ", position "
              << s.position << "}";
}

TEST(BitReader, WorkedExampleAcrossTwoWords) {
    const std::vector<uint32_t> words = {0x12345678, 0x90123456};
    BitReader r = reader_over(words);
    EXPECT_EQ(morvel::read_bits(r, 8), 0x12u);
    EXPECT_EQ(morvel::read_bits(r, 16), 0x3456u);
    // Eight bits, 0x78, are left of the first word, so the upper four come from the second, 0x9.
    // That leaves 28 bits, kept at the top of the buffer with zeros below: 0x01234560.
    EXPECT_EQ(morvel::read_bits(r, 12), 0x789u);
    EXPECT_EQ(state_of(r), (ReaderState{0x01234560, 28, 2}));
}

// A word is a delimiter when it is all ones and a following word exists that is not all ones.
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
        BitReader r = reader_over(c.words);
        // The position is set directly with no bits held, so the rule is tested on its own,
        // without reads leading up to it.
        r.position = c.position;
        EXPECT_EQ(morvel::is_delimiter(r), c.delimiter) << "position " << c.position << " of " << c.words.size();
    }
}

TEST(BitReader, SkipToDelimiterStopsOnItOrRunsToTheEnd) {
    const std::vector<uint32_t> last_all_ones = {1, 2, kOnes};
    BitReader r = reader_over(last_all_ones);
    // The all-ones word has no successor and so is no delimiter; the reader passes it and stops at
    // 3, the number of words.
    morvel::skip_to_delimiter(r);
    EXPECT_EQ(r.position, 3u);

    const std::vector<uint32_t> framed = {1, 2, kOnes, kOnes, 7};
    r = reader_over(framed);
    // Leaves 27 bits of word 0 held, which the skip must drop. Word 2 is followed by another
    // all-ones word, so the stop is at word 3, whose successor is 7.
    morvel::read_bits(r, 5);
    morvel::skip_to_delimiter(r);
    EXPECT_EQ(state_of(r), (ReaderState{0, 0, 3}));
    morvel::skip_to_delimiter(r);  // already there: stays
    EXPECT_EQ(r.position, 3u);
    EXPECT_TRUE(morvel::expect_delimiter(r));
    EXPECT_EQ(r.position, 4u);
}

TEST(BitReader, ReadIntoADelimiterDeliversZeroAndChangesNothing) {
    const std::vector<uint32_t> words = {0xABCDEF12, kOnes, 0x80000000};
    BitReader r = reader_over(words);
    EXPECT_EQ(morvel::read_bits(r, 16), 0xABCDu);
    EXPECT_EQ(morvel::read_bits(r, 12), 0xEF1u);
    const ReaderState before = state_of(r);  // 4 bits held
    // Five bits would need one from the delimiter word, so the whole read is refused; the four
    // held bits are not handed out as a partial result.
    EXPECT_EQ(morvel::read_bits(r, 5), 0u);
    EXPECT_EQ(state_of(r), before);
    morvel::skip_bits(r, 16);
    EXPECT_EQ(state_of(r), before);
    EXPECT_EQ(morvel::peek_bits16(r), 0x2FFFu);  // the held bits, then twelve ones
    EXPECT_EQ(morvel::read_bits(r, 4), 0x2u);    // what is held can still be read
    EXPECT_TRUE(morvel::expect_delimiter(r));
    // The first bit after the delimiter is the top bit of 0x80000000, which shows that reading
    // resumes in the next word.
    EXPECT_EQ(morvel::read_bits(r, 1), 1u);
}

TEST(BitReader, ReadPastTheEndDeliversZeroAndChangesNothing) {
    const std::vector<uint32_t> words = {0x0000F00D};
    BitReader r = reader_over(words);
    morvel::skip_bits(r, 16);
    // Sixteen bits skipped and twelve read leave the four bits of 0xD, too few for the reads of 5
    // and 8 below but enough for the read of 4.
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
    // The 29 held bits are dropped before word 1 is tested. The test fails without moving past
    // that word, so the next read starts at its top byte, 0x9A.
    EXPECT_FALSE(morvel::expect_delimiter(r));
    EXPECT_EQ(state_of(r), (ReaderState{0, 0, 1}));
    EXPECT_EQ(morvel::read_bits(r, 8), 0x9Au);
    EXPECT_TRUE(morvel::expect_delimiter(r));
    EXPECT_EQ(state_of(r), (ReaderState{0, 0, 3}));
}

TEST(BitReader, PeekTakesADelimiterAsOnesAndTheHeldBitsFirst) {
    const std::vector<uint32_t> words = {0xF0000000, kOnes, 0};
    BitReader r = reader_over(words);
    morvel::skip_bits(r, 4);
    // 28 zero bits are still held, so these sixteen come from the buffer alone and the delimiter
    // does not show yet.
    EXPECT_EQ(morvel::peek_bits16(r), 0x0000u);
    morvel::skip_bits(r, 16);
    morvel::skip_bits(r, 8);  // 4 zero bits held
    EXPECT_EQ(r.bits_held, 4);
    EXPECT_EQ(morvel::peek_bits16(r), 0x0FFFu);
}

// The reader's behaviour stated over the flat stream of bits: the position P
// counts consumed bits, and a read succeeds only when it ends at or before
// the first delimiter word (or the end) at or after the word being read.
struct FlatReader {
    // Held by reference, so the vector must outlive the model.
    const std::vector<uint32_t> &words;
    uint64_t P = 0;

    // Bit 0 is the top bit of word 0. Beyond the last word the stream reads as zeros, which is
    // what a look-ahead must see there.
    uint32_t bit(uint64_t k) const {
        const uint64_t w = k / 32;
        return w < words.size() ? (words[w] >> (31 - k % 32)) & 1 : 0;
    }
    // Knows nothing of delimiters and reads them as plain ones, so it serves directly as the
    // expected value of a peek.
    uint32_t bits(uint64_t from, int n) const {
        uint32_t v = 0;
        for (int k = 0; k < n; ++k) v = v << 1 | bit(from + static_cast<uint64_t>(k));
        return v;
    }
    bool delimiter(uint64_t w) const { return w + 1 < words.size() && words[w] == kOnes && words[w + 1] != kOnes; }
    // Rounds up, because a word counts as loaded once one of its bits is consumed: P of 32 gives
    // 1, P of 33 gives 2.
    uint64_t word_position() const { return (P + 31) / 32; }
    // The search starts at the next word to load, not at the one being read. With a delimiter in
    // word 1 and P at 28 the limit is 32, so a read of 4 succeeds and a read of 5 is refused.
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
    bool expect() {
        // P is aligned before the test, so the held bits are lost on failure too.
        P = word_position() * 32;
        if (!delimiter(P / 32)) return false;
        P += 32;
        return true;
    }
    void skip_to() {
        P = word_position() * 32;
        while (P / 32 < words.size() && !delimiter(P / 32)) P += 32;
    }
    ReaderState state() const {
        const uint32_t position = static_cast<uint32_t>(word_position());
        const int32_t held = static_cast<int32_t>(position * 32ull - P);
        // With nothing held the shift would be by 32, which is undefined, and position may be 0,
        // so the buffer is taken as 0. For P of 36 the position is 2 with 28 bits held, and word 1
        // shifted left by 4 gives the buffer.
        return {held ? words[position - 1] << (32 - held) : 0, held, position};
    }
};

TEST(BitReader, AgreesWithTheFlatStreamOnRandomOperations) {
    // A fixed seed repeats the same operations on each run, so the trial and step in a failure
    // message can be reproduced.
    std::mt19937 rng(20261222);
    for (int trial = 0; trial < 200; ++trial) {
        const std::vector<uint32_t> words = morvel::test::random_stream(rng, 1 + rng() % 24);
        BitReader r = reader_over(words);
        FlatReader model{words};
        for (int step = 0; step < 400; ++step) {
            const int n = 1 + static_cast<int>(rng() % 16);
            // Reads and skips get most of the draws; the two framing operations get one in twelve
            // each, as they throw away held bits.
            switch (rng() % 12) {
                case 0:
                    ASSERT_EQ(morvel::expect_delimiter(r), model.expect());
                    break;
                case 1:
                    morvel::skip_to_delimiter(r);
                    model.skip_to();
                    break;
                case 2:
                case 3:
                case 4:
                    morvel::skip_bits(r, n);
                    // A skip moves like a read whose value is ignored, including the case where it
                    // is refused and nothing moves.
                    model.read(n);
                    break;
                default:
                    // The peek comes before the read at the same place; if it changed the reader,
                    // the read or the state check after the switch would show it.
                    ASSERT_EQ(morvel::peek_bits16(r), model.bits(model.P, 16));
                    ASSERT_EQ(morvel::read_bits(r, n), model.read(n)) << "n " << n;
                    break;
            }
            ASSERT_EQ(state_of(r), model.state()) << "trial " << trial << " step " << step;
        }
    }
}

// The coefficient loop's contract: a refill, then at most 32 bits taken in
// reads and skips, with look-aheads while no more than 16 of them are taken.
TEST(BitCursor, AgreesWithThePlainReaderOnRandomStreams) {
    std::mt19937 rng(7);
    for (int trial = 0; trial < 300; ++trial) {
        const std::vector<uint32_t> words = morvel::test::random_stream(rng, 1 + rng() % 40);
        BitReader plain = reader_over(words);
        morvel::skip_bits(plain, 1 + static_cast<int>(rng() % 16));  // start anywhere in a word
        // Both copies start from the same state. The plain one is stepped bit by bit alongside the
        // cursor, while this one changes only when the cursor is closed or the framing moves it.
        BitReader handed = plain;
        for (int span = 0; span < 20; ++span) {
            morvel::BitCursor c = morvel::cursor_open(handed);
            const int steps = 1 + static_cast<int>(rng() % 60);
            for (int step = 0; step < steps; ++step) {
                morvel::cursor_refill(c);
                int budget = 32;
                while (budget > 0) {
                    // Capped by what is left of the budget, so the budget ends at exactly 0: with
                    // 5 left, n is 1 to 5.
                    const int n = 1 + static_cast<int>(rng() % static_cast<uint32_t>(budget < 16 ? budget : 16));
                    // A budget of at least 16 means at most 16 of the 32 bits are taken, so
                    // sixteen are still covered by the last refill.
                    if (budget >= 16) {
                        ASSERT_EQ(morvel::cursor_peek16(c), morvel::peek_bits16(plain));
                    }
                    // The request is charged even when a delimiter or the end refuses it, so the
                    // loop ends there too.
                    budget -= n;
                    if (rng() & 1) {
                        morvel::cursor_skip(c, n);
                        morvel::skip_bits(plain, n);
                    } else {
                        ASSERT_EQ(morvel::cursor_read(c, n), morvel::read_bits(plain, n));
                    }
                }
            }
            // Closing must give back a reader equal to one that never used a cursor, since the
            // next span opens from it.
            morvel::cursor_close(c, handed);
            ASSERT_EQ(state_of(handed), state_of(plain)) << "trial " << trial << " span " << span;
            // Between the spans the framing moves the reader, as band headers do.
            if (rng() % 4 == 0) {
                // The results are ignored: a failed call still drops the held bits of both
                // readers, so the next span starts on a word boundary.
                morvel::expect_delimiter(plain);
                morvel::expect_delimiter(handed);
            }
        }
    }
}

}  // namespace
