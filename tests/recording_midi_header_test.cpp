// Index records converted to native records, with their order check and the
// highest field number.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "recording/byte_order.h"
#include "tests/support/module.h"
#include "tests/support/record_bytes.h"

namespace {

using morvel::test::be32_at;
using morvel::test::byte_at;

// The values of one record in host byte order. The tests fill it by position, so a change of
// member order changes what their tables mean.
struct Midi {
    int32_t start;
    uint32_t first_field;
    uint8_t code;
    int32_t end;
    uint32_t last_field;
};

// The 17-byte file layout of an index record.
std::vector<uint8_t> file_records(const std::vector<Midi> &records) {
    // Fields take 4 + 4 + 1 + 4 + 4 bytes with no padding, so everything after the code byte is
    // unaligned: the end sits at 9 and the last field number at 13.
    std::vector<uint8_t> bytes(17 * records.size());
    for (std::size_t r = 0; r < records.size(); ++r) {
        uint8_t *p = bytes.data() + 17 * r;
        morvel::store_be32(p, static_cast<uint32_t>(records[r].start));
        morvel::store_be32(p + 4, records[r].first_field);
        p[8] = records[r].code;
        morvel::store_be32(p + 9, static_cast<uint32_t>(records[r].end));
        morvel::store_be32(p + 13, records[r].last_field);
    }
    return bytes;
}

// The return value, the reported highest number and the converted records of one call, with one
// spare record at the end of infos.
struct Reading {
    int32_t result;
    uint32_t highest;
    std::vector<MidiHeaderInfo> infos;
};

Reading read_records(const std::vector<uint8_t> &bytes, int32_t count) {
    // The maximum is taken before adding 1, so INT32_MIN gives one record instead of a negative
    // size. A result of -1 is neither of the two the tests expect, so it cannot pass for a
    // returned value.
    Reading reading{-1, 0xDEADBEEF, std::vector<MidiHeaderInfo>(std::max(count, 0) + 1)};
    std::memset(reading.infos.data(), 0xEE, reading.infos.size() * sizeof(MidiHeaderInfo));
    reading.result = MORVEL_EXPORTED(read_midi_header)(bytes.data(), reading.infos.data(), count, &reading.highest);
    return reading;
}

TEST(ReadMidiHeader, RandomRecordsGiveTheTabledFields) {
    struct Field {
        int offset;
        morvel::test::Bits bits;
    };
    // Each row pairs an offset in the 20-byte native record with the bits of the file record that
    // fill it. The single code byte widens to four, which moves the end from file byte 9 to native
    // byte 12.
    const Field layout[] = {{0, be32_at(0)}, {4, be32_at(4)}, {8, byte_at(8)}, {12, be32_at(9)}, {16, be32_at(13)}};
    std::mt19937 rng(0x4D494449);
    for (int i = 0; i < 300; ++i) {
        // A random record ends before it starts about half the time, so a run of 8 is rarely in
        // order. Counts as low as 1 make sure that both results turn up.
        const int count = 1 + static_cast<int>(rng() % 8);
        const std::vector<uint8_t> bytes = morvel::test::random_bytes(rng, 17 * count);
        const Reading reading = read_records(bytes, count);
        uint32_t highest = 0;
        bool in_order = true;
        for (int r = 0; r < count; ++r) {
            const uint8_t *record = bytes.data() + 17 * r;
            std::vector<uint8_t> expected(20);
            for (const Field &f : layout)
                morvel::test::put_native(expected.data(), f.offset, 4, morvel::test::read_bits(record, f.bits));
            ASSERT_EQ(0, std::memcmp(&reading.infos[r], expected.data(), 20)) << "record " << r;
            // Both numbers of a record take part, because random bytes often make the last field
            // number smaller than the first.
            highest = std::max({highest, morvel::load_be32(record + 4), morvel::load_be32(record + 13)});
            in_order = in_order && static_cast<int32_t>(morvel::load_be32(record + 9)) >=
                                       static_cast<int32_t>(morvel::load_be32(record));
        }
        EXPECT_EQ(reading.highest, highest);
        EXPECT_EQ(reading.result, in_order ? 1 : 0);
        // The spare record must still hold its 0xEE fill, which shows that the conversion stops
        // after count records.
        const uint8_t *spare = reinterpret_cast<const uint8_t *>(&reading.infos[count]);
        EXPECT_TRUE(std::all_of(spare, spare + 20, [](uint8_t b) { return b == 0xEE; }));
    }
}

TEST(ReadMidiHeader, RecordEndingBeforeItStartsClearsTheResultButAllAreConverted) {
    // The middle record runs from 500 back to 499. The highest number, 12, stands in the record
    // after it, so stopping at the bad record would give 9 instead.
    const std::vector<Midi> records = {{0, 1, 7, 100, 4}, {500, 5, 8, 499, 9}, {600, 10, 9, 700, 12}};
    const Reading reading = read_records(file_records(records), 3);
    EXPECT_EQ(reading.result, 0);
    EXPECT_EQ(reading.highest, 12u);
    EXPECT_EQ(reading.infos[1].end, 499);
    EXPECT_EQ(reading.infos[2].start, 600);
    EXPECT_EQ(reading.infos[2].code, 9u);
}

TEST(ReadMidiHeader, PositionsCompareSignedAndFieldNumbersUnsigned) {
    struct Case {
        Midi record;
        int32_t result;
        uint32_t highest;
    };
    // A signed comparison of field numbers would rank 0x80000000 below 3. An unsigned comparison
    // of positions would take INT32_MAX to INT32_MIN as rising. Equal positions, -5 to -5, count
    // as in order, and INT32_MIN to INT32_MAX would go wrong if the order were judged by a 32-bit
    // difference.
    const Case cases[] = {
        {{0, 3, 0, 0, static_cast<uint32_t>(INT32_MIN)}, 1, 0x80000000u},
        {{0, 0xFFFFFFFFu, 0, 0, 1}, 1, 0xFFFFFFFFu},
        {{INT32_MAX, 0, 0, INT32_MIN, 0}, 0, 0},
        {{-5, 0, 0, -5, 0}, 1, 0},
        {{INT32_MIN, 0, 0, INT32_MAX, 0}, 1, 0},
    };
    for (const Case &c : cases) {
        const Reading reading = read_records(file_records({c.record}), 1);
        EXPECT_EQ(reading.result, c.result) << c.record.start << " to " << c.record.end;
        EXPECT_EQ(reading.highest, c.highest) << c.record.first_field << ", " << c.record.last_field;
    }
}

TEST(ReadMidiHeader, CountOfZeroOrLessReportsNoFieldAndInOrder) {
    // No record bytes exist here, so the call has nothing it may read. The result and the highest
    // number must still be stored, while the one record supplied keeps its fill.
    for (int32_t count : {0, -1, INT32_MIN}) {
        const Reading reading = read_records({}, count);
        EXPECT_EQ(reading.result, 1);
        EXPECT_EQ(reading.highest, 0u);
        EXPECT_EQ(reading.infos[0].start, static_cast<int32_t>(0xEEEEEEEE));
    }
}

}  // namespace
