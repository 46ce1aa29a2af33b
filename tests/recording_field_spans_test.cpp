// Index records expanded into per-field spans: the even division in single
// and double precision, the limit of the caller's array, and positions and
// field numbers at the ends of the 32-bit range.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "recording/field_spans.h"
#include "tests/support/module.h"

namespace {

// The arguments pair start with end and first with last field, but the record stores them as
// start, first field, code, end, last field. The braces fill by position, so this order must
// follow the struct.
MidiHeaderInfo midi(int32_t start, int32_t end, uint32_t first_field, uint32_t last_field, uint32_t code = 0) {
    return {start, first_field, code, end, last_field};
}

// The comparable part of a FieldSpan. It leaves out the zero member and the bytes the expansion
// does not write, which hold fill and have a test of their own.
struct Span {
    int32_t start, end;
    uint32_t field_number;
    uint8_t code, last;
    bool operator==(const Span &) const = default;
};

std::ostream &operator<<(std::ostream &os, const Span &s) {
    // The cast to int prints the code as a number; a uint8_t would go to the stream as a
    // character.
    return os << "{" << s.start << ".." << s.end << " #" << s.field_number << " code " << int{s.code}
              << (s.last ? " last}" : "}");
}

constexpr uint8_t kFill = 0xEE;

struct Expansion {
    int32_t result;
    uint32_t written;
    std::vector<FieldSpan> spans;  // the whole array, last_index + 1 spans

    // The second bound keeps a wrong written value, such as the initial 0xDEADBEEF, from reading
    // past the array, so a faulty count fails a comparison instead.
    std::vector<Span> written_spans() const {
        std::vector<Span> out;
        for (uint32_t i = 0; i < written && i < spans.size(); ++i)
            out.push_back({spans[i].start, spans[i].end, spans[i].field_number, spans[i].code, spans[i].last});
        return out;
    }
};

// A count of -2 stands for the number of records, so a test cannot pass -2 itself through to the
// expansion.
Expansion expand(const std::vector<MidiHeaderInfo> &records, uint32_t last_index, int32_t count = -2) {
    if (count == -2) count = static_cast<int32_t>(records.size());
    // Widening before adding 1 keeps the size from wrapping to 0 at the largest last_index. The
    // result and written members start at values no test expects, so a call that fails to set them
    // is noticed.
    Expansion e{-1, 0xDEADBEEF, std::vector<FieldSpan>(std::size_t{last_index} + 1)};
    std::memset(e.spans.data(), kFill, e.spans.size() * sizeof(FieldSpan));
    e.result = MORVEL_EXPORTED(get_mini_header)(records.data(), e.spans.data(), count, &e.written, last_index);
    return e;
}

TEST(GetMiniHeader, DividesEachRangeEvenlyInSinglePrecisionSteps) {
    struct Case {
        const char *name;
        MidiHeaderInfo record;
        std::vector<Span> spans;
    };
    // Each end is the start plus a whole multiple of one step, cut toward zero, and the next span
    // starts at that cut value. For 1000 to 2000 over three fields the step is about 333.33,
    // giving 1333, 1666 and 2000. The number of fields is the magnitude of last minus first, plus
    // one, so 5 down to 3 still makes three, numbered 5, 6, 7.
    const Case cases[] = {
        {"exact quarters", midi(0, 100, 10, 13, 7),
         {{0, 25, 10, 7, 0}, {25, 50, 11, 7, 0}, {50, 75, 12, 7, 0}, {75, 100, 13, 7, 1}}},
        // 10/3 rounds down in single precision: the last span ends short of 10.
        {"thirds of ten", midi(0, 10, 0, 2), {{0, 3, 0, 0, 0}, {3, 6, 1, 0, 0}, {6, 9, 2, 0, 1}}},
        // 1000/3 rounds up: the last span reaches 2000.
        {"thirds of a thousand", midi(1000, 2000, 5, 7, 3),
         {{1000, 1333, 5, 3, 0}, {1333, 1666, 6, 3, 0}, {1666, 2000, 7, 3, 1}}},
        {"fields counted upwards from a higher first field", midi(0, 30, 5, 3),
         {{0, 10, 5, 0, 0}, {10, 20, 6, 0, 0}, {20, 30, 7, 0, 1}}},
        {"one field keeps the exact range", midi(-7, 1000001, 9, 9, 255), {{-7, 1000001, 9, 255, 1}}},
        {"backwards range", midi(100, 0, 1, 2), {{100, 50, 1, 0, 0}, {50, 0, 2, 0, 1}}},
        {"truncation toward zero below zero", midi(0, -10, 0, 2), {{0, -3, 0, 0, 0}, {-3, -6, 1, 0, 0}, {-6, -9, 2, 0, 1}}},
    };
    for (const Case &c : cases) {
        // A last index of 100 leaves ample room, so the limit plays no part and the result must be
        // 1.
        const Expansion e = expand({c.record}, 100);
        EXPECT_EQ(e.result, 1) << c.name;
        EXPECT_EQ(e.written, c.spans.size()) << c.name;
        EXPECT_EQ(e.written_spans(), c.spans) << c.name;
    }
}

TEST(GetMiniHeader, WritesOnlyItsFieldsAndNothingPastTheLastSpan) {
    const Expansion e = expand({midi(0, 100, 10, 13, 7)}, 5);
    for (uint32_t i = 0; i < e.spans.size(); ++i) {
        const uint8_t *bytes = reinterpret_cast<const uint8_t *>(&e.spans[i]);
        for (int b = 0; b < 20; ++b) {
            // Four fields fill spans 0 to 3, and there bytes 4 to 15 and 17 to 19 are written.
            // Bytes 0 to 3 and byte 16 must keep the fill, as must spans 4 and 5 entirely.
            const bool written = i < 4 && ((b >= 4 && b < 16) || b >= 17);
            if (!written) {
                EXPECT_EQ(bytes[b], kFill) << "span " << i << " byte " << b;
            }
        }
        if (i < 4) {
            EXPECT_EQ(e.spans[i].zero, 0);
        }
    }
}

TEST(GetMiniHeader, StopsBeforePassingTheLastIndex) {
    struct Case {
        std::vector<MidiHeaderInfo> records;
        uint32_t last_index;
        int32_t result;
        uint32_t written;
    };
    // A result of 0 means that a span was still due after index last_index had been used, and
    // written is then last_index + 1. An exact fit counts as success: two fields with last index 1
    // give 1 and 2. In the last row the first two records fill all four places, so the third stops
    // before its first span.
    const Case cases[] = {
        {{midi(0, 10, 0, 1)}, 0, 0, 1},
        {{midi(0, 10, 0, 1)}, 1, 1, 2},
        {{midi(0, 10, 0, 1)}, 2, 1, 2},
        {{midi(0, 10, 0, 0)}, 0, 1, 1},
        {{midi(0, 10, 0, 0), midi(0, 10, 0, 0)}, 0, 0, 1},
        {{midi(0, 10, 0, 2), midi(0, 10, 3, 5)}, 4, 0, 5},
        {{midi(0, 10, 0, 2), midi(0, 10, 3, 5)}, 5, 1, 6},
        {{midi(0, 10, 0, 2), midi(0, 10, 3, 3), midi(0, 10, 4, 6)}, 3, 0, 4},
    };
    for (const Case &c : cases) {
        const Expansion e = expand(c.records, c.last_index);
        EXPECT_EQ(e.result, c.result) << c.records.size() << " records, last index " << c.last_index;
        EXPECT_EQ(e.written, c.written) << c.records.size() << " records, last index " << c.last_index;
    }
    // The spans written before the stop stay.
    const Expansion e = expand({midi(0, 10, 0, 1)}, 0);
    // The one span keeps its last mark at 0, because the record's final field is the one that did
    // not fit.
    EXPECT_EQ(e.written_spans(), (std::vector<Span>{{0, 5, 0, 0, 0}}));
}

TEST(GetMiniHeader, CountOfZeroOrLessWritesNoSpan) {
    for (int32_t count : {0, -1, INT32_MIN}) {
        const Expansion e = expand({}, 0, count);
        EXPECT_EQ(e.result, 1);
        // The count starts at 0xDEADBEEF, so 0 here shows that it is stored even when there is
        // nothing to expand.
        EXPECT_EQ(e.written, 0u);
        EXPECT_EQ(e.spans[0].start, static_cast<int32_t>(0xEEEEEEEE));
    }
}

TEST(GetMiniHeader, DifferencesWrapAtThirtyTwoBits) {
    // last_field − first_field wraps to 1: two fields, numbered across the sign bit.
    Expansion e = expand({midi(0, 10, 0x7FFFFFFF, 0x80000000u)}, 10);
    EXPECT_EQ(e.written_spans(), (std::vector<Span>{{0, 5, 0x7FFFFFFF, 0, 0}, {5, 10, 0x80000000u, 0, 1}}));
    // A field difference of −2^31 has the magnitude 2^31: far more fields than fit.
    e = expand({midi(0, 1 << 30, 0xFFFFFFFEu, 0x7FFFFFFE)}, 2);
    EXPECT_EQ(e.result, 0);
    // A last index of 2 leaves three places, so the expansion has to stop there rather than run
    // through the whole count.
    EXPECT_EQ(e.written, 3u);
    // count 2^31 + 1 is 2^31 in single precision, so the step is exactly 1/2.
    EXPECT_EQ(e.written_spans(),
              (std::vector<Span>{{0, 0, 0xFFFFFFFEu, 0, 0}, {0, 1, 0xFFFFFFFFu, 0, 0}, {1, 1, 0, 0, 0}}));
    // 2^24 + 1 fields: their count is 2^24 in single precision, which makes
    // the step exactly 128 rather than a little below.
    e = expand({midi(0, INT32_MAX, 0, 1u << 24)}, 1);
    EXPECT_EQ(e.result, 0);
    EXPECT_EQ(e.written_spans(), (std::vector<Span>{{0, 128, 0, 0, 0}, {128, 256, 1, 0, 0}}));
    // end − start wraps to −11: the spans run backwards, and the last end
    // falls below the signed range.
    e = expand({midi(INT32_MIN + 10, INT32_MAX, 0, 2)}, 10);
    // The step is about -3.67, so the first end is -2147483641.67 cut to -2147483641, and the
    // third lies near -2147483649, one below the lowest int32_t.
    EXPECT_EQ(e.written_spans(), (std::vector<Span>{{-2147483638, -2147483641, 0, 0, 0},
                                                    {-2147483641, -2147483645, 1, 0, 0},
                                                    {-2147483645, INT32_MIN, 2, 0, 1}}));
}

TEST(GetMiniHeader, PositionsOutsideTheSignedRangeBecomeTheLowestValue) {
    // 2147483646 / 3 in single precision is 715827904, three of which pass 2^31 − 1.
    Expansion e = expand({midi(1, INT32_MAX, 0, 2)}, 10);
    // The third end would be 1 + 3 * 715827904 = 2147483713, which no int32_t holds, and the
    // result is the lowest value rather than the highest.
    EXPECT_EQ(e.written_spans(), (std::vector<Span>{{1, 715827905, 0, 0, 0},
                                                    {715827905, 1431655809, 1, 0, 0},
                                                    {1431655809, INT32_MIN, 2, 0, 1}}));
    // The mirror image gives -1 - 3 * 715827904 = -2147483713, so overflow in either direction
    // ends at INT32_MIN.
    e = expand({midi(-1, -INT32_MAX, 0, 2)}, 10);
    EXPECT_EQ(e.written_spans(), (std::vector<Span>{{-1, -715827905, 0, 0, 0},
                                                    {-715827905, -1431655809, 1, 0, 0},
                                                    {-1431655809, INT32_MIN, 2, 0, 1}}));
}

TEST(TruncatePosition, TruncatesTowardZeroAndMarksValuesOutOfRange) {
    struct Case {
        double value;
        int32_t position;
    };
    // The fraction goes before the range is judged, so 2147483647.999 still fits while
    // 2147483648.0 does not. INT32_MIN is both a proper result, for -2147483648.0, and the mark
    // for values out of range, infinities and NaN, so a caller cannot tell these apart.
    const Case cases[] = {
        {0.0, 0},
        {-0.99, 0},
        {2.999, 2},
        {-2.999, -2},
        {2147483647.0, INT32_MAX},
        {2147483647.999, INT32_MAX},
        {2147483648.0, INT32_MIN},
        {-2147483648.0, INT32_MIN},
        {-2147483648.999, INT32_MIN},
        {-2147483649.0, INT32_MIN},
        {1e300, INT32_MIN},
        {-1e300, INT32_MIN},
        {std::numeric_limits<double>::infinity(), INT32_MIN},
        {std::numeric_limits<double>::quiet_NaN(), INT32_MIN},
    };
    for (const Case &c : cases) EXPECT_EQ(morvel::truncate_position(c.value), c.position) << c.value;
}

// Over many records: one span per field, numbered upwards, each starting where
// the one before ended, the first at the record's start.
TEST(GetMiniHeader, RandomRecordsGiveContiguousSpansForEveryField) {
    std::mt19937 rng(0x5350414E);
    for (int i = 0; i < 200; ++i) {
        std::vector<MidiHeaderInfo> records;
        uint32_t fields = 0;
        for (int r = 1 + static_cast<int>(rng() % 6); r > 0; --r) {
            const int32_t start = static_cast<int32_t>(rng() % 2000001) - 1000000;
            const int32_t end = static_cast<int32_t>(rng() % 2000001) - 1000000;
            const uint32_t first = static_cast<uint32_t>(rng());
            // Offsets run from -20 to 20, so about half the records have a last field below the
            // first. Adding the offset as unsigned lets the field number wrap around 2^32.
            const int32_t offset = static_cast<int32_t>(rng() % 41) - 20;
            records.push_back(midi(start, end, first, first + static_cast<uint32_t>(offset), rng() % 256));
            fields += static_cast<uint32_t>(std::abs(offset)) + 1;
        }
        // The array has exactly as many places as there are fields, so a result of 1 also checks
        // that a full array is not taken for an overflow.
        const Expansion e = expand(records, fields - 1);
        ASSERT_EQ(e.result, 1);
        ASSERT_EQ(e.written, fields);
        std::size_t s = 0;
        for (const MidiHeaderInfo &record : records) {
            // Subtracting unsigned and then reading the difference as signed recovers the offset
            // even where the field numbers wrapped. One less than the number of spans is what n
            // holds.
            const uint32_t n = static_cast<uint32_t>(std::abs(static_cast<int32_t>(record.last_field - record.first_field)));
            for (uint32_t k = 0; k <= n; ++k, ++s) {
                const FieldSpan &span = e.spans[s];
                // Comparing with the stored end, not a recomputed one, shows that rounding leaves
                // no gap or overlap. The previous span is read only for k above 0, so s - 1 stays
                // within the record.
                EXPECT_EQ(span.start, k == 0 ? record.start : e.spans[s - 1].end);
                EXPECT_EQ(span.field_number, record.first_field + k);
                EXPECT_EQ(span.code, record.code);
                EXPECT_EQ(span.last, k == n ? 1 : 0);
                // Each end lies within the truncation, and the single-precision
                // step's error over at most 2e6, of its exact place.
                const double exact = record.start + (k + 1.0) * (double(record.end) - record.start) / (n + 1.0);
                // Truncation moves an end by less than 1, and a relative step error of about 2^-24
                // over 2,000,000 adds roughly 0.12, so 1.25 leaves a little slack.
                EXPECT_LT(std::fabs(span.end - exact), 1.25);
            }
            // A single field has a step equal to the whole range, and ranges up to 2,000,000 are
            // exact in single precision, so here the end must match without tolerance.
            if (n == 0) {
                EXPECT_EQ(e.spans[s - 1].end, record.end);
            }
        }
        if (HasFailure()) return;
    }
}

}  // namespace
