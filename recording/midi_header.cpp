// The index records of a recording file, converted to native records, with
// their order check and the highest field number they name.
#include <algorithm>

#include "morvel.h"
#include "recording/byte_order.h"

namespace morvel {
namespace {

// Records follow one another without alignment.
constexpr int MIDI_HEADER_SIZE = 17;

MidiHeaderInfo read_midi_header_record(const uint8_t *record) {
    return {static_cast<int32_t>(load_be32(record)), load_be32(record + 4), record[8],
            static_cast<int32_t>(load_be32(record + 9)), load_be32(record + 13)};
}

}  // namespace
}  // namespace morvel

extern "C" {

// Field numbers are compared unsigned, positions signed. A record that ends
// before it starts clears the result but does not stop the conversion.
MORVEL_EXPORT int32_t MORVEL_STDCALL read_midi_header(const uint8_t *records, MidiHeaderInfo *info, int32_t count,
                                                      uint32_t *highest_field) {
    using namespace morvel;
    int32_t in_order = 1;
    uint32_t highest = 0;
    for (int32_t r = 0; r < count; ++r) {
        const MidiHeaderInfo record = read_midi_header_record(records + static_cast<size_t>(r) * MIDI_HEADER_SIZE);
        info[r] = record;
        highest = std::max({highest, record.first_field, record.last_field});
        if (record.end < record.start) in_order = 0;
    }
    store_native32(highest_field, highest);
    return in_order;
}

}  // extern "C"
