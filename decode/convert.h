// The decode calls: the format records and the checks of a decode request,
// the buffers of one call, and the request handed to the decode path of the
// picture (decode/picture.h). The exports convert,
// convertvb and abcde run these over the library-wide state; our own tools
// call convert_with_outcome to learn exactly what happened.
#pragma once

#include <cstdint>

#include "decode/decoder_state.h"
#include "decode/picture.h"
#include "fielddecode/field_loop.h"
#include "format/geometry.h"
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
