// Index records expanded into one FieldSpan per field, each record's position
// range divided evenly over its fields.
#include "recording/field_spans.h"

#include "morvel.h"
#include "recording/byte_order.h"

namespace morvel {

int32_t truncate_position(double value) {
    if (value > -2147483649.0 && value < 2147483648.0) return static_cast<int32_t>(value);
    return INT32_MIN;
}

namespace {

// Differences of 32-bit values wrap, as the recording machine's did.
int32_t wrapping_difference(uint32_t minuend, uint32_t subtrahend) {
    return static_cast<int32_t>(minuend - subtrahend);
}

// The caller's array has room for last_index + 1 spans. The count is 64 bits
// wide so that it cannot wrap before it passes the largest last_index.
struct SpanWriter {
    FieldSpan *spans;
    uint32_t last_index;
    uint64_t written = 0;

    bool full() const { return written > last_index; }

    void put(int32_t start, int32_t end, uint32_t field_number, uint32_t code, bool last) {
        FieldSpan &span = spans[written++];
        span.start = start;
        span.end = end;
        span.field_number = field_number;
        span.code = static_cast<uint8_t>(code);
        span.zero = 0;
        span.last = last ? 1 : 0;
    }
};

// Writes the spans of one record; false when the array filled up first.
bool expand_record(const MidiHeaderInfo &record, SpanWriter &out) {
    const int32_t a = record.start;
    const uint32_t b = record.first_field;
    // The field number difference is taken as an unsigned magnitude: up to 2^31.
    const int32_t field_difference = wrapping_difference(record.last_field, b);
    const uint32_t n = field_difference < 0 ? 0u - static_cast<uint32_t>(field_difference)
                                            : static_cast<uint32_t>(field_difference);
    if (n == 0) {
        if (out.full()) return false;
        out.put(a, record.end, b, record.code, true);
        return true;
    }
    // Count and step are single precision, the positions double precision: the
    // last end need not land on the record's end.
    const float count = static_cast<float>(uint64_t{n} + 1);
    const float step =
        static_cast<float>(static_cast<double>(wrapping_difference(record.end, record.start)) / count);
    for (uint64_t k = 0; k <= n; ++k) {
        if (out.full()) return false;
        const double from = static_cast<double>(a) + static_cast<double>(k) * static_cast<double>(step);
        const double to = static_cast<double>(a) + static_cast<double>(k + 1) * static_cast<double>(step);
        out.put(truncate_position(from), truncate_position(to), b + static_cast<uint32_t>(k), record.code, k == n);
    }
    return true;
}

}  // namespace
}  // namespace morvel

extern "C" {

// Field numbers count upwards from first_field whichever way last_field lies.
MORVEL_EXPORT int32_t MORVEL_STDCALL get_mini_header(const MidiHeaderInfo *records, FieldSpan *spans, int32_t count,
                                                     uint32_t *written, uint32_t last_index) {
    using namespace morvel;
    SpanWriter out{spans, last_index};
    int32_t all_fitted = 1;
    for (int32_t r = 0; r < count && all_fitted; ++r)
        if (!expand_record(records[r], out)) all_fitted = 0;
    // Only a caller with room for 2^32 spans could see this count wrap.
    store_native32(written, static_cast<uint32_t>(out.written));
    return all_fitted;
}

}  // extern "C"
