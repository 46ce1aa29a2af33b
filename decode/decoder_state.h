// The decoder's state: the records of every stage of a decode, composed. Each
// record is declared with the stage that owns it; the exports bind one
// library-wide instance, our own tools may hold one per thread.
#pragma once

#include <cstdint>
#include <memory>

#include "fielddecode/bit_reader.h"
#include "fielddecode/field.h"
#include "fielddecode/field_loop.h"
#include "fielddecode/headers.h"
#include "fielddecode/huffman.h"
#include "format/geometry.h"
#include "format/layout.h"
#include "reconstruct/planes.h"
#include "reconstruct/synthesis.h"

namespace morvel {

struct DecoderState {
    uint8_t output_depth;      // 16, 24 or 32; 0 at load: no pixels written
    PictureGeometry geometry;  // of the request
    PlaneGeometry plane_geometry;
    void *plane_buffer;  // kPlaneBufferBytes, obtained by the first call and kept
    CoefficientPlanes planes;
    BitReader *reader;  // obtained per call
    SubbandLayout layout;
    HuffmanTables huffman;
    FieldHeaderRecord field_header;
    // The band scratch: one band's coefficients before and after scaling.
    int16_t coefficients[kBandScratchEntries];
    float band_values[kBandScratchEntries];
    SynthesisScratch synthesis;
};

// The one instance behind the exported calls; zero at load.
DecoderState &library_decoder_state();

// The field loop over the records of a prepared state.
inline FieldDecoding field_decoding(DecoderState &state) {
    return {*state.reader, state.huffman, state.field_header, state.coefficients, state.layout,
            state.geometry.omitted_levels};
}
inline FieldResult decode_field(DecoderState &state, const CoefficientPlanes &planes) {
    return decode_field(field_decoding(state), planes);
}

// For our own tools: a state of their own on the heap, zero like the
// library's at load, whose kept buffers are given back with it.
struct DecoderStateRelease {
    void operator()(DecoderState *state) const;
};
using DecoderStateHandle = std::unique_ptr<DecoderState, DecoderStateRelease>;
DecoderStateHandle make_decoder_state();

}  // namespace morvel
