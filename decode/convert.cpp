// The decode calls, from the exported entry points to the decode path of the
// picture (decode/picture.h).
#include "decode/convert.h"

#include <cstdlib>
#include <cstring>

#include "decode/picture.h"
#include "fielddecode/bit_reader.h"
#include "fielddecode/huffman.h"
#include "format/geometry.h"
#include "format/layout.h"
#include "reconstruct/bitmap.h"
#include "reconstruct/samples.h"

namespace morvel {
namespace {

// Takes a decode request through checks, preparation and the hand-over to decode_picture, and
// wraps that path for the exported functions. decode_with_outcome builds both format records
// itself, obtains the buffers, runs decode_request and gives the reader back, while the plane
// buffer stays in the state for the next call. Whoever calls decode_request directly must have run
// alloc_decoder_buffers first. Reader, planes, geometry and output depth all live in the
// DecoderState, so calls that share one must not overlap.
int32_t check_request(DecoderState &state, const CompressedFormatHeader *in, int32_t src_x, int32_t src_y,
                      int32_t src_width, int32_t src_height, const BITMAPINFOHEADER *out, int32_t dst_width,
                      int32_t dst_height) {
    if (in == nullptr) return REQUEST_BAD_FORMAT;
    if (in->biBitCount != 8 && in->biBitCount != 16 && in->biBitCount != 24) return REQUEST_BAD_FORMAT;
    if (in->biCompression != KWL1_COMPRESSION) return REQUEST_BAD_FORMAT;
    if (in->biSize != sizeof(CompressedFormatHeader)) return REQUEST_BAD_FORMAT;
    const int32_t width = src_width == -1 ? in->biWidth : src_width;
    const int32_t height = src_height == -1 ? in->biHeight : src_height;
    // Only the whole picture is accepted: the source rectangle has to start at 0, 0 and cover the
    // size in the input record.
    if (src_x != 0 || src_y != 0 || width != in->biWidth || height != in->biHeight) return REQUEST_BAD_SIZE;
    if (select_geometry(static_cast<uint32_t>(width), static_cast<uint32_t>(height), state.geometry) != 0)
        return REQUEST_BAD_SIZE;
    // A request without an output record passes; decode_request then decodes without writing a
    // bitmap.
    if (out == nullptr) return 0;
    // In 64 bits: the magnitude of the most negative height does not fit in 32.
    const int64_t out_height = out->biHeight < 0 ? -static_cast<int64_t>(out->biHeight) : out->biHeight;
    const int64_t dst_w = dst_width == -1 ? out->biWidth : dst_width;
    const int64_t dst_h = dst_height == -1 ? out_height : dst_height;
    // The output record must repeat the input's bit count, so it does not choose the depth of the
    // pixels written; state.output_depth does.
    if (out->biCompression != 0 || out->biBitCount != in->biBitCount || out->biSize != sizeof(BITMAPINFOHEADER) ||
        dst_w != width || dst_h != height)
        return REQUEST_BAD_FORMAT;
    return 0;
}

int32_t prepare_decoder(DecoderState &state, const CompressedFormatHeader &in) {
    // The reader is there only between alloc_decoder_buffers and free_decoder_buffers, so a
    // request made outside that span ends here.
    if (state.reader == nullptr) return REQUEST_NO_BUFFER;
    if (prepare_for_picture(state, static_cast<uint32_t>(in.biWidth), static_cast<uint32_t>(in.biHeight)) != 0)
        return REQUEST_BAD_SIZE;
    // Tested after the size, so a bad size is reported as such even when the plane buffer is
    // missing too.
    if (state.plane_buffer == nullptr) return REQUEST_NO_BUFFER;
    state.planes = planes_in_buffer(state.plane_buffer, state.plane_geometry);
    return 0;
}

DecodeOutcome refused(int32_t code) {
    DecodeOutcome o{};
    o.result = CONVERT_REFUSED;
    o.status = DecodeStatus::refused;
    o.request_code = code;
    return o;
}

}  // namespace

int32_t prepare_for_picture(DecoderState &state, uint32_t width, uint32_t height) {
    // Has to come first: full_frame and omitted_levels, which it selects, feed the plane geometry
    // and the subband layout below.
    if (select_geometry(width, height, state.geometry) != 0) return -1;
    state.plane_geometry =
        plane_geometry(static_cast<int32_t>(width), static_cast<int32_t>(height), state.geometry.full_frame);
    build_subband_layout(state.plane_geometry, state.geometry.omitted_levels, state.layout);
    if (!state.huffman.built) build_huffman_tables(state.huffman);
    return 0;
}

int32_t alloc_decoder_buffers(DecoderState &state) {
    if (state.plane_buffer == nullptr) state.plane_buffer = platform::local_alloc_fixed(kPlaneBufferBytes);
    state.reader = static_cast<BitReader *>(std::malloc(sizeof(BitReader)));
    // If only one of the two was obtained, the reader is freed (free accepts null) and a plane
    // buffer stays in the state, where the next call finds it.
    if (state.plane_buffer == nullptr || state.reader == nullptr) {
        free_decoder_buffers(state);
        return -1;
    }
    *state.reader = BitReader{};
    // Only the first plane can be placed yet; prepare_decoder sets all three once the picture's
    // plane geometry is known.
    state.planes = {static_cast<float *>(state.plane_buffer), nullptr, nullptr};
    return 0;
}

void free_decoder_buffers(DecoderState &state) {
    std::free(state.reader);
    state.reader = nullptr;
}

void release_decoder_state(DecoderState &state) {
    free_decoder_buffers(state);
    platform::local_free(state.plane_buffer);
    state.plane_buffer = nullptr;
    // The planes point into the buffer just given back, so they are cleared with it.
    state.planes = {};
}

void set_output_depth(DecoderState &state, uint32_t depth) {
    // Only the low byte counts: 272 (0x110) becomes 16, while 8 matches none of the depths and
    // becomes 24.
    const uint8_t d = static_cast<uint8_t>(depth);
    state.output_depth = d == 16 || d == 24 || d == 32 ? d : 24;
}

int32_t decode_request(DecoderState &state, uint32_t flags, const CompressedFormatHeader *in_format,
                       const uint32_t *data, int32_t src_x, int32_t src_y, int32_t src_width, int32_t src_height,
                       const BITMAPINFOHEADER *out_format, void *bits, int32_t dst_x, int32_t dst_y, int32_t dst_width,
                       int32_t dst_height, DecodeOutcome &outcome, const SamplePlanes *samples) {
    int32_t code =
        check_request(state, in_format, src_x, src_y, src_width, src_height, out_format, dst_width, dst_height);
    // in_format is dereferenced only after check_request has returned 0, which rules out null.
    if (code == 0) code = prepare_decoder(state, *in_format);
    if (code != 0) {
        outcome = refused(code);
        return CONVERT_REFUSED;
    }
    outcome = DecodeOutcome{};
    outcome.result = CONVERT_DONE;
    // Tested after prepare_decoder, so the geometry, layout and tables are in place when a
    // prepare-only call returns.
    if (flags & PREPARE_ONLY_FLAG) {
        outcome.status = DecodeStatus::prepared_only;
        return CONVERT_DONE;
    }
    outcome.status = DecodeStatus::not_decoded;
    // Inputs of 8 and 16 bits pass the checks but are not decoded. The result is still
    // CONVERT_DONE, so only the status tells the difference.
    if (in_format->biBitCount != 24 || (dst_x != 0 && dst_y != 0)) return CONVERT_DONE;
    // The writer takes the record's width and height by their low 16 bits; a
    // record that passed the checks with a negative (top-down) height or a
    // width of its own would have it place rows outside the bitmap.
    const uint32_t width = static_cast<uint32_t>(in_format->biWidth);
    const uint32_t height = static_cast<uint32_t>(in_format->biHeight);
    // A height of -240 passes check_request for a 240-row picture, but its low 16 bits are 65296,
    // not 240, so write is false: the fields are decoded and no pixels are stored. Sample planes
    // skip these tests, as they use neither the bitmap record nor the output depth.
    const bool write =
        samples != nullptr || (out_format != nullptr && bits != nullptr && is_output_depth(state.output_depth) &&
                               (static_cast<uint32_t>(out_format->biWidth) & 0xFFFFu) == width &&
                               (static_cast<uint32_t>(out_format->biHeight) & 0xFFFFu) == height);
    const PictureOutput output{out_format, bits, state.output_depth, samples, width, height};
    // Turns the size in bytes into whole 32-bit words and drops a remainder: 1003 bytes give 250
    // words.
    decode_picture(state, data, in_format->biSizeImage / 4, write ? &output : nullptr, outcome);
    return CONVERT_DONE;
}

DecodeOutcome convert_with_outcome(DecoderState &state, const uint32_t *data, void *bits, uint32_t size,
                                   uint32_t type) {
    // type is used twice: it selects the picture size and is also passed on as the flags, so its
    // bit 31 asks for prepare-only.
    return decode_with_outcome(state, data, bits, size, picture_size(type), type);
}

DecodeOutcome decode_with_outcome(DecoderState &state, const uint32_t *data, void *bits, uint32_t size,
                                  PictureSize picture, uint32_t flags) {
    return decode_with_outcome(state, data, bits, size, picture, flags, nullptr);
}

DecodeOutcome decode_samples_with_outcome(DecoderState &state, const uint32_t *data, uint32_t size,
                                          PictureSize picture, const SamplePlanes &samples) {
    return decode_with_outcome(state, data, nullptr, size, picture, 0, &samples);
}

DecodeOutcome decode_with_outcome(DecoderState &state, const uint32_t *data, void *bits, uint32_t size,
                                  PictureSize picture, uint32_t flags, const SamplePlanes *samples) {
    if (alloc_decoder_buffers(state) != 0) {
        DecodeOutcome o{};
        o.result = CONVERT_NO_BUFFER;
        o.status = DecodeStatus::no_buffer;
        return o;
    }
    const int32_t width = static_cast<int32_t>(picture.width);
    const int32_t height = static_cast<int32_t>(picture.height);
    CompressedFormatHeader in{};
    in.biSize = sizeof(CompressedFormatHeader);
    in.biWidth = width;
    in.biHeight = height;
    in.biPlanes = 1;
    in.biBitCount = 24;
    in.biCompression = KWL1_COMPRESSION;
    in.biSizeImage = size;
    in.extra_word = 4;
    in.extra_half_a = 32;
    BITMAPINFOHEADER out{};
    out.biSize = sizeof(BITMAPINFOHEADER);
    out.biWidth = width;
    out.biHeight = height;
    out.biPlanes = 1;
    // Stays 24 whatever the output depth is, because check_request compares it with the input
    // record's bit count.
    out.biBitCount = 24;
    DecodeOutcome outcome{};
    // decode_request overwrites the whole outcome, including result, with the same value it
    // returns.
    outcome.result =
        decode_request(state, flags, &in, data, 0, 0, width, height, &out, bits, 0, 0, width, height, outcome, samples);
    free_decoder_buffers(state);
    return outcome;
}

}  // namespace morvel

extern "C" {

// A return of 0 means the request was accepted, not that a picture was written: a first field that
// fails also gives 0 and leaves the bitmap untouched.
MORVEL_EXPORT int32_t MORVEL_CDECL convert(const uint32_t *data, void *bits, uint32_t size, uint32_t type) {
    return morvel::convert_with_outcome(morvel::library_decoder_state(), data, bits, size, type).result;
}

// The depth stays in the library-wide state, so later calls of convert use it as well. Until it is
// first set it is 0, and convert writes no pixels.
MORVEL_EXPORT int32_t MORVEL_STDCALL convertvb(const uint32_t *data, void *bits, uint32_t size, uint32_t type,
                                               uint32_t depth) {
    morvel::DecoderState &state = morvel::library_decoder_state();
    morvel::set_output_depth(state, depth);
    return morvel::convert_with_outcome(state, data, bits, size, type).result;
}

MORVEL_EXPORT int32_t MORVEL_CDECL abcde(void) {
    return morvel::ABCDE_VALUE;
}

}  // extern "C"
