// The decode path of one picture: field decoding, synthesis, output.
#include "decode/picture.h"

#include "fielddecode/bit_reader.h"
#include "reconstruct/bitmap.h"
#include "reconstruct/samples.h"
#include "reconstruct/synthesis.h"

namespace morvel {

FieldResult decode_field_planes(DecoderState &state) {
    const FieldResult result = decode_field(state, state.planes);
    if (result.ok) inverse_transform(state.layout, state.geometry.omitted_levels, state.synthesis, state.planes);
    return result;
}

void write_field_rows(const DecoderState &state, const PictureOutput &output, FieldRows rows) {
    const int32_t plane_rows = state.plane_geometry.plane_rows;
    if (output.samples != nullptr) {
        write_samples(state.planes, plane_rows, output.width, output.height, *output.samples, rows);
    } else {
        write_bitmap(state.planes, plane_rows, output.depth, *output.header, output.bits, rows);
    }
}

void repeat_rows_below(const PictureOutput &output) {
    if (output.samples != nullptr) {
        repeat_sample_rows_below(output.width, output.height, *output.samples);
    } else {
        repeat_rows_below(output.depth, *output.header, output.bits);
    }
}

void decode_picture(DecoderState &state, const uint32_t *words, uint32_t word_count, const PictureOutput *output,
                    DecodeOutcome &outcome) {
    BitReader &reader = *state.reader;
    reader_reset(reader, words, word_count);
    // The planes are not cleared: the bands that a field places tile every
    // plane region the synthesis and the output step read (an absent band
    // is written as zeros), and nothing is read of a field that fails.

    outcome.fields_read = 1;
    outcome.fields[0] = decode_field_planes(state);
    outcome.field_end[0] = reader_position(reader);
    if (!outcome.fields[0].ok) {
        outcome.status = DecodeStatus::first_field_failed;
        return;
    }
    outcome.bitmap_written = output != nullptr;
    if (!state.geometry.full_frame) {
        if (output) write_field_rows(state, *output, {0, 1});
        outcome.status = DecodeStatus::decoded;
        return;
    }
    if (output) write_field_rows(state, *output, {1, 2});
    // The planes need no clearing again: a field that decodes writes every
    // sample of every plane region, and one that fails is not written.
    const bool missing = reader_at_end(reader);
    outcome.fields_read = 2;
    outcome.fields[1] = decode_field_planes(state);
    outcome.field_end[1] = reader_position(reader);
    if (outcome.fields[1].ok) {
        if (output) write_field_rows(state, *output, {0, 2});
        outcome.status = DecodeStatus::decoded;
    } else {
        if (output) repeat_rows_below(*output);
        outcome.status = missing ? DecodeStatus::second_field_missing : DecodeStatus::second_field_failed;
    }
}

}  // namespace morvel
