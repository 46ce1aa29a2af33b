// The plain moves of words, one at a time in the direction the overlap
// allows.
#include "recording/byte_order_kernels.h"

namespace morvel {
namespace {

template <bool reverse>
void move_words_ref(const uint8_t *source, uint8_t *destination, std::size_t count) {
    const auto move_word = [&](std::size_t i) {
        store_native32(destination + 4 * i, moved_word<reverse>(load_native32(source + 4 * i)));
    };
    if (moves_forward(source, destination, count)) {
        for (std::size_t i = 0; i < count; ++i) move_word(i);
    } else {
        for (std::size_t i = count; i-- > 0;) move_word(i);
    }
}

}  // namespace

ByteOrderKernels byte_order_kernels_ref() {
    return {move_words_ref<true>, move_words_ref<false>};
}

}  // namespace morvel
