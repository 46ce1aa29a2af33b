// The recording files' records as the readers of morvel.h fill them, for the
// front ends that show them (the tool's inspect, the Python module's
// readers): the bytes each reader needs, the block header read whole within
// its extent (which morvel_block_header_extent gives the C interface), and
// every record's fields by name, in order, with the fields its reader leaves
// unwritten marked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "libmorvel.h"
#include "morvel.h"

namespace morvel::api {

// What the stream header's, a block summary's and an index record's readers
// read.
inline constexpr size_t WAVELET_HEADER_BYTES = 20;
inline constexpr size_t MINI_HEADER_BYTES = 32;
inline constexpr size_t MIDI_HEADER_BYTES = 17;

// "a stream header at offset 30 needs 20 bytes": what a front end says of a
// record that the bytes at hand do not hold, before it says what it has.
std::string record_shortage(const std::string &what, uint64_t offset, size_t needed);
// "3 index records".
std::string records_name(size_t count, const char *kind);

// How a front end shows a value: a count or a number, yes or no, or bits (a
// mask, a word of flags: hexadecimal in a table).
enum class FieldKind : uint8_t { number, flag, bits };

struct RecordField {
    const char *name;
    int64_t value;
    FieldKind kind;
    bool written;  // false: the reader leaves it unwritten for this record's form
};

// A record's fields in order.
class RecordFields {
  public:
    void add(const char *name, int64_t value, FieldKind kind = FieldKind::number, bool written = true) {
        if (count_ < CAPACITY) fields_[count_++] = {name, value, kind, written};
    }
    const RecordField *begin() const { return fields_; }
    const RecordField *end() const { return fields_ + count_; }

  private:
    static constexpr int CAPACITY = 20;
    RecordField fields_[CAPACITY];
    int count_ = 0;
};

RecordFields wavelet_header_fields(const WaveletHeaderInfo &header);

// A block header and its field entries.
struct BlockHeader {
    morvel_block_extent extent;
    uint8_t version;
    BlockInfo info;
    uint32_t offset_low[255], offset_high[255];
    uint8_t field_code[255], flag_byte[255];
};

// Reads the block header at header, of which available bytes are at hand:
// MORVEL_OK, or MORVEL_ERROR_BUFFER_TOO_SMALL with out.extent as far as the
// bytes tell it (its length the bytes needed to learn more). The readers read
// nothing beyond the extent.
morvel_status read_block_header(const uint8_t *header, size_t available, BlockHeader &out);

// The block header as far as the available bytes tell it, for a message: "a
// block header", "a form-2 block header", "a form-2 block header with 2
// field entries".
std::string block_header_name(const morvel_block_extent &extent, size_t available);

// form, version and length, then read_block_info's fields (masks 3, 4, 6
// and 7 unwritten in forms 0 to 2).
RecordFields block_header_fields(const BlockHeader &header);
RecordFields field_entry_fields(const BlockHeader &header, uint32_t entry);

// The form in which read_mini_header reads every one of `count` summaries:
// the first one's version byte's; -1 for none.
int32_t mini_header_form(const uint8_t *records, size_t count);
// top_bits unwritten in form 2.
RecordFields mini_header_fields(const MiniHeaderInfo &record, int32_t form);

RecordFields midi_header_fields(const MidiHeaderInfo &record);
RecordFields field_span_fields(const FieldSpan &span);

}  // namespace morvel::api
