// The decoder state behind the exported calls, and our tools' own states.
#include "decode/decoder_state.h"

#include "decode/convert.h"
#include "platform/win32_types.h"

namespace morvel {
namespace {

// Zero at load, as a static of trivial type: no constructor runs when the
// module is loaded.
DecoderState g_library_state;

}  // namespace

DecoderState &library_decoder_state() {
    return g_library_state;
}

void DecoderStateRelease::operator()(DecoderState *state) const {
    release_decoder_state(*state);
    delete state;
}

DecoderStateHandle make_decoder_state() {
    return DecoderStateHandle(new DecoderState());
}

}  // namespace morvel

#if defined(_WIN32)
// The plane buffer the library-wide state keeps goes back when the host
// frees the library. At process exit (reserved not null) the system takes
// the whole address space back anyway, and other modules may be gone.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_DETACH && reserved == nullptr) morvel::release_decoder_state(morvel::library_decoder_state());
    return TRUE;
}
#endif
