// The decoder state behind the exported calls.
#include "decode/decoder_state.h"

namespace morvel {
namespace {

// Zero at load, as a static of trivial type: no constructor runs when the
// module is loaded.
DecoderState g_library_state;

}  // namespace

DecoderState &library_decoder_state() {
    return g_library_state;
}

}  // namespace morvel
