// The decode path of one picture, in order: each field's bands read into the
// coefficient planes (fielddecode/), the planes synthesised (reconstruct/
// synthesis), then the output step, which converts the planes' rows into the
// caller's bitmap (reconstruct/bitmap) or writes them as Y, U and V samples
// (reconstruct/samples). A full frame runs the path once for each of its two
// fields.
#pragma once

#include <cstdint>

#include "decode/decoder_state.h"
#include "fielddecode/field_loop.h"
#include "platform/win32_types.h"
#include "reconstruct/bitmap.h"
#include "reconstruct/samples.h"

namespace morvel {

// What one decode call did.
enum class DecodeStatus : uint8_t {
    no_buffer,             // a buffer could not be obtained; nothing decoded
    refused,               // the request was refused: request_code says why
    prepared_only,         // the prepare-only flag: decoder prepared, nothing decoded
    not_decoded,           // accepted, nothing decoded: an 8 or 16-bit input, or a destination position
    first_field_failed,    // bitmap untouched: fields[0] says where and why
    second_field_missing,  // full frame, no words left after the first field: even rows repeat odd rows
    second_field_failed,   // full frame, fields[1] says where and why: even rows repeat odd rows
    decoded,               // every field decoded and written
};

struct DecodeOutcome {
    int32_t result;  // what the exported call returns: 0, 1 or -7
    DecodeStatus status;
    int32_t request_code;  // 0, or REQUEST_BAD_FORMAT, REQUEST_NO_BUFFER, REQUEST_BAD_SIZE
    int32_t fields_read;   // fields whose decoding was attempted: 0, 1 or 2
    FieldResult fields[2];
    // Where the reading of each field read ended, in words from the start of
    // the data (its last word partly read counts whole): the second field of
    // a full frame is read from field_end[0] on. A stream of pictures back to
    // back finds where a picture ended by it.
    uint32_t field_end[2];
    // Pixels were written: a field decoded, the depth is 16, 24 or 32, and
    // the output record describes the picture (an upside-down height, or no
    // record, gets none); or a field decoded into sample planes.
    bool bitmap_written;
};

// Where the output step puts the synthesised rows: the caller's bitmap,
// converted to RGB at `depth` bits at the size its header gives; or, with
// samples, the caller's sample planes of a width x height picture instead.
struct PictureOutput {
    const BITMAPINFOHEADER *header;
    void *bits;
    uint32_t depth;
    const SamplePlanes *samples;
    uint32_t width;
    uint32_t height;
};

// The first two steps for the field at the state's reader: its bands read
// into the state's planes and, when the field reads whole, the planes
// synthesised. A field that fails leaves the planes as far as it placed them.
FieldResult decode_field_planes(DecoderState &state);

// The output step: the synthesised planes of one field into the output, plane
// row i to picture row rows.first_row + i * rows.row_step.
void write_field_rows(const DecoderState &state, const PictureOutput &output, FieldRows rows);
// Completes a full frame whose second field is missing or failed: each even
// picture row repeats the odd one below it.
void repeat_rows_below(const PictureOutput &output);

// Decodes the picture at the words (one field, or the two fields of a full
// frame one after the other) in the prepared state, writing it to the
// output, or nowhere when output is null. The full frame's first field gives
// the odd picture rows, the second the even ones; without a readable second
// field each even row repeats the one below. Sets the outcome's status,
// fields, field_end and bitmap_written.
void decode_picture(DecoderState &state, const uint32_t *words, uint32_t word_count, const PictureOutput *output,
                    DecodeOutcome &outcome);

}  // namespace morvel
