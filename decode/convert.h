// The decode calls: picture types, the format records and the checks of a
// decode request, the buffers of one call, the decoding of a field (both
// fields of a full frame) and the writing of the bitmap. The exports
// convert, convertvb and abcde run these over the library-wide state; our own
// tools call convert_with_outcome to learn exactly what happened.
#pragma once

#include <cstdint>

#include "decode/decoder_state.h"
#include "fielddecode/field_loop.h"
#include "morvel.h"
#include "platform/win32_types.h"
#include "reconstruct/samples.h"

namespace morvel {

// "KWL1", first character in the lowest byte.
inline constexpr uint32_t KWL1_COMPRESSION = 'K' | 'W' << 8 | 'L' << 16 | static_cast<uint32_t>('1') << 24;
inline constexpr uint32_t PREPARE_ONLY_FLAG = 0x80000000u;
inline constexpr int32_t ABCDE_VALUE = 18;

// Results of the exported decode calls.
inline constexpr int32_t CONVERT_DONE = 0;
inline constexpr int32_t CONVERT_REFUSED = 1;
inline constexpr int32_t CONVERT_NO_BUFFER = -7;

// Why a request was refused (decode_request turns each into its result 1).
inline constexpr int32_t REQUEST_BAD_FORMAT = -2;
inline constexpr int32_t REQUEST_NO_BUFFER = -3;
inline constexpr int32_t REQUEST_BAD_SIZE = -6;

struct PictureSize {
    uint32_t width;
    uint32_t height;
};

// The picture size of a type: its low byte selects it.
PictureSize picture_size(uint32_t type);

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

// The part of preparing the decoder that needs no buffer: the geometry of a
// picture of this size, its planes' geometry, the subband layout and (once
// per state: they never change) the Huffman tables. 0, or -1 and the state as it was for a size that
// select_geometry refuses.
int32_t prepare_for_picture(DecoderState &state, uint32_t width, uint32_t height);

// Obtains the reader record for one call and, unless the state keeps one
// from an earlier call, the plane buffer: 0, or -1 when either cannot be
// obtained (the reader is then given back; a later call tries again).
//
// The plane buffer is kept in the state from the first call that obtains it
// until release_decoder_state, not obtained and given back by every call: a
// fresh block of this size is mapped anew by the system each time, page
// faults and all, which made the DLL's calls 1.8 times slower. No caller can
// tell the difference but by the memory kept.
int32_t alloc_decoder_buffers(DecoderState &state);
// Gives back the reader record and clears its pointer.
void free_decoder_buffers(DecoderState &state);
// Gives back everything the state keeps (the plane buffer): the DLL when the
// process lets it go, our tools with the state (DecoderStateHandle).
void release_decoder_state(DecoderState &state);

// The output depth that convertvb sets: 16, 24 and 32 as they are, anything
// else (by its low byte) 24.
void set_output_depth(DecoderState &state, uint32_t depth);

// Checks the request, prepares the decoder and, unless flags has the
// prepare-only bit, decodes. src_width, src_height, dst_width and dst_height
// may be -1 for the sizes of the format records. 0 or 1. With samples, the
// picture goes into those planes instead of the bitmap.
int32_t decode_request(DecoderState &state, uint32_t flags, const CompressedFormatHeader *in_format,
                       const uint32_t *data, int32_t src_x, int32_t src_y, int32_t src_width, int32_t src_height,
                       const BITMAPINFOHEADER *out_format, void *bits, int32_t dst_x, int32_t dst_y, int32_t dst_width,
                       int32_t dst_height, DecodeOutcome &outcome, const SamplePlanes *samples = nullptr);

// convert on a state of the caller's, with the whole outcome.
DecodeOutcome convert_with_outcome(DecoderState &state, const uint32_t *data, void *bits, uint32_t size, uint32_t type);

// The same for a picture of any size, with the request's flags (bit 31:
// prepare only).
DecodeOutcome decode_with_outcome(DecoderState &state, const uint32_t *data, void *bits, uint32_t size,
                                  PictureSize picture, uint32_t flags);
DecodeOutcome decode_with_outcome(DecoderState &state, const uint32_t *data, void *bits, uint32_t size,
                                  PictureSize picture, uint32_t flags, const SamplePlanes *samples);

// The same into Y, U and V planes of samples (reconstruct/samples.h)
// instead of a bitmap: the planes the colour conversion would have
// converted. bitmap_written says they were written; a full frame without its
// second field repeats rows as the bitmap does.
DecodeOutcome decode_samples_with_outcome(DecoderState &state, const uint32_t *data, uint32_t size,
                                          PictureSize picture, const SamplePlanes &samples);

}  // namespace morvel
