// The decoder handle: a decoder state of its own, the caller's words brought
// into the machine's order (and alignment) where they are not, and the
// picture written in the caller's layout. A bottom-up picture at the DLL's
// stride is written straight into the caller's buffer; any other layout is
// decoded into the handle's own bitmap first and its rows copied.
#include <cstdlib>
#include <cstring>
#include <new>

#include "api/outcome.h"
#include "api/planes.h"
#include "decode/convert.h"
#include "format/geometry.h"
#include "libmorvel.h"
#include "reconstruct/bitmap.h"
#include "recording/byte_order.h"

struct morvel_decoder {
    morvel::DecoderState state;
    uint32_t *words;  // the words in the machine's order, when the caller's are not
    size_t word_capacity;
    uint8_t *bitmap;  // the picture at the DLL's layout, when the caller's differs
    size_t bitmap_capacity;
};

// The interface's promise is the format's rule.
static_assert(MORVEL_MIN_SIDE == morvel::kMinPictureSide && MORVEL_MAX_WIDTH == morvel::kMaxWidth &&
              MORVEL_MAX_HEIGHT == morvel::kMaxHeight);

namespace {

// Keeps a buffer of at least n elements; false when memory is short.
template <typename T>
bool reserve(T *&buffer, size_t &capacity, size_t n) {
    if (n <= capacity) return true;
    T *grown = static_cast<T *>(std::malloc(n * sizeof(T)));
    if (grown == nullptr) return false;
    std::free(buffer);
    buffer = grown;
    capacity = n;
    return true;
}

// The rows of a bitmap at the DLL's layout (bottom-up, rows of whole words)
// into the caller's. At 16 bits each pixel keeps the caller's bit 15, as the
// DLL's writer keeps it.
void copy_rows(const uint8_t *bitmap, const morvel_decode_params &params, const morvel_picture_layout &layout,
               uint8_t *pixels) {
    const size_t row_size = morvel::bitmap_row_size(layout.width, params.depth);
    const size_t pixel_bytes = static_cast<size_t>(layout.width) * (params.depth / 8);
    for (uint32_t r = 0; r < layout.height; ++r) {  // r counts from the top
        const uint8_t *src = bitmap + (layout.height - 1 - r) * row_size;
        const uint32_t row = params.orientation == MORVEL_TOP_DOWN ? r : layout.height - 1 - r;
        uint8_t *dst = pixels + row * layout.stride;
        if (params.depth == 16) {
            for (size_t i = 0; i < pixel_bytes; i += 2) {
                dst[i] = src[i];
                dst[i + 1] = static_cast<uint8_t>((src[i + 1] & 0x7Fu) | (dst[i + 1] & 0x80u));
            }
        } else {
            std::memcpy(dst, src, pixel_bytes);
        }
    }
}

// The caller's words in the machine's order and alignment: theirs, or the
// handle's copy; NULL when there are none or memory is short.
const uint32_t *machine_words(morvel_decoder &decoder, const void *data, size_t word_count, int32_t order) {
    if (word_count == 0) return nullptr;
    const bool aligned = reinterpret_cast<uintptr_t>(data) % alignof(uint32_t) == 0;
    if (order == MORVEL_WORDS_NATIVE && aligned) return static_cast<const uint32_t *>(data);
    if (!reserve(decoder.words, decoder.word_capacity, word_count)) return nullptr;
    const auto *bytes = static_cast<const uint8_t *>(data);
    auto *copy = reinterpret_cast<uint8_t *>(decoder.words);
    if (order == MORVEL_WORDS_MSB_FIRST) {
        morvel::reverse_word_bytes(bytes, copy, word_count);
    } else {
        std::memcpy(copy, bytes, word_count * 4);
    }
    return decoder.words;
}

// What both decodes of a handle do first: the outcome, filled in every case
// (finish), the checks of the params and of the caller's target, in this
// order, and the words in the machine's order.
struct DecodeCall {
    explicit DecodeCall(morvel_outcome *out) : out(out) { o.fields[0] = o.fields[1] = {0, -1, -1}; }
    morvel_status finish(morvel_status status) {
        o.status = status;
        if (out != nullptr) *out = o;
        return status;
    }
    // for_layout: the params as the layout is to check them.
    template <typename CheckTarget>
    morvel_status begin(morvel_decoder &decoder, const void *data, size_t size, const morvel_decode_params &params,
                        const morvel_decode_params &for_layout, CheckTarget check_target) {
        const morvel_status layout_status = morvel_decode_layout(&for_layout, &layout);
        if (layout_status != MORVEL_OK) return layout_status;
        o.width = layout.width;
        o.height = layout.height;
        o.full_frame = layout.full_frame;
        if (params.word_order != MORVEL_WORDS_MSB_FIRST && params.word_order != MORVEL_WORDS_NATIVE)
            return MORVEL_ERROR_BAD_ARGUMENT;
        if (data == nullptr && size != 0) return MORVEL_ERROR_NULL_POINTER;
        const morvel_status target_status = check_target(layout);
        if (target_status != MORVEL_OK) return target_status;
        constexpr uint64_t kLargestSize = 0xFFFFFFFFu;  // what the decode call's size holds
        if (static_cast<uint64_t>(size) > kLargestSize) return MORVEL_ERROR_TOO_LARGE;
        word_count = size / 4;
        words = machine_words(decoder, data, word_count, params.word_order);
        return words == nullptr && word_count != 0 ? MORVEL_ERROR_OUT_OF_MEMORY : MORVEL_OK;
    }

    morvel_outcome o{};
    morvel_outcome *out;
    morvel_picture_layout layout{};
    size_t word_count = 0;
    const uint32_t *words = nullptr;
};

}  // namespace

extern "C" {

MORVEL_API void morvel_decode_params_init(morvel_decode_params *params) {
    if (params == nullptr) return;
    *params = {};
    params->depth = 24;
    params->word_order = MORVEL_WORDS_MSB_FIRST;
    params->orientation = MORVEL_TOP_DOWN;
}

MORVEL_API morvel_status morvel_decode_layout(const morvel_decode_params *params, morvel_picture_layout *layout) {
    if (params == nullptr || layout == nullptr) return MORVEL_ERROR_NULL_POINTER;
    uint32_t width = params->width, height = params->height;
    if (width == 0 && height == 0) {
        if (params->type > 0xFFu) return MORVEL_ERROR_BAD_SIZE;
        const morvel::PictureSize size = morvel::picture_size(params->type);
        width = size.width;
        height = size.height;
    } else if (!morvel::is_picture_size({width, height})) {
        return MORVEL_ERROR_BAD_SIZE;
    }
    if (!morvel::is_output_depth(params->depth)) return MORVEL_ERROR_BAD_DEPTH;
    if (params->orientation != MORVEL_TOP_DOWN && params->orientation != MORVEL_BOTTOM_UP)
        return MORVEL_ERROR_BAD_ARGUMENT;
    const size_t pixel_bytes = static_cast<size_t>(width) * (params->depth / 8);
    const size_t stride = params->stride != 0 ? params->stride : morvel::bitmap_row_size(width, params->depth);
    // A stride whose rows could not all lie in memory is no buffer's.
    if (stride < pixel_bytes || stride > (SIZE_MAX - pixel_bytes) / (height - 1)) return MORVEL_ERROR_BAD_STRIDE;
    *layout = {width, height, morvel::is_full_frame({width, height}) ? 1 : 0, stride, stride * (height - 1) + pixel_bytes};
    return MORVEL_OK;
}

MORVEL_API morvel_decoder *morvel_decoder_create(void) {
    // Value-initialised: the state starts all zero, as the library's own at load.
    return new (std::nothrow) morvel_decoder();
}

MORVEL_API void morvel_decoder_destroy(morvel_decoder *decoder) {
    if (decoder == nullptr) return;
    morvel::release_decoder_state(decoder->state);
    std::free(decoder->words);
    std::free(decoder->bitmap);
    delete decoder;
}

MORVEL_API morvel_status morvel_decode(morvel_decoder *decoder, const void *data, size_t size,
                                       const morvel_decode_params *params, void *pixels, size_t buffer_size,
                                       morvel_outcome *outcome) {
    DecodeCall call(outcome);
    if (decoder == nullptr || params == nullptr) return call.finish(MORVEL_ERROR_NULL_POINTER);
    const morvel_status checked = call.begin(*decoder, data, size, *params, *params, [&](const morvel_picture_layout &layout) {
        if (pixels == nullptr) return MORVEL_ERROR_NULL_POINTER;
        return buffer_size < layout.buffer_size ? MORVEL_ERROR_BUFFER_TOO_SMALL : MORVEL_OK;
    });
    if (checked != MORVEL_OK) return call.finish(checked);
    const morvel_picture_layout &layout = call.layout;

    const size_t row_size = morvel::bitmap_row_size(layout.width, params->depth);
    const bool direct = params->orientation == MORVEL_BOTTOM_UP && layout.stride == row_size;
    uint8_t *target = static_cast<uint8_t *>(pixels);
    if (!direct) {
        if (!reserve(decoder->bitmap, decoder->bitmap_capacity, row_size * layout.height))
            return call.finish(MORVEL_ERROR_OUT_OF_MEMORY);
        target = decoder->bitmap;
    }
    morvel::set_output_depth(decoder->state, params->depth);
    const morvel::DecodeOutcome decoded =
        morvel::decode_with_outcome(decoder->state, call.words, target, static_cast<uint32_t>(call.word_count * 4),
                                    {layout.width, layout.height}, 0);
    call.o = morvel::api::public_outcome(decoded, layout.width, layout.height);
    if (decoded.bitmap_written && !direct) copy_rows(target, *params, layout, static_cast<uint8_t *>(pixels));
    return call.finish(call.o.status);
}

MORVEL_API morvel_status morvel_planes_layout(uint32_t width, uint32_t height, uint32_t bits, morvel_planes *planes) {
    if (planes == nullptr) return MORVEL_ERROR_NULL_POINTER;
    if (!morvel::is_picture_size({width, height})) return MORVEL_ERROR_BAD_SIZE;
    if (bits < 8 || bits > 16) return MORVEL_ERROR_BAD_ARGUMENT;
    const size_t sample = bits == 8 ? 1 : 2;
    const size_t y_stride = width * sample, c_stride = (width + 1) / 2 * sample;
    *planes = {bits, nullptr, nullptr, nullptr, y_stride, c_stride, c_stride,
               y_stride * height, c_stride * height, c_stride * height};
    return MORVEL_OK;
}

MORVEL_API morvel_status morvel_decode_planes(morvel_decoder *decoder, const void *data, size_t size,
                                              const morvel_decode_params *params, const morvel_planes *planes,
                                              morvel_outcome *outcome) {
    DecodeCall call(outcome);
    if (decoder == nullptr || params == nullptr || planes == nullptr) return call.finish(MORVEL_ERROR_NULL_POINTER);
    // The layout's checks of the size; depth, stride and orientation are the
    // bitmap's, which is not written.
    morvel_decode_params size_only = *params;
    size_only.depth = 24;
    size_only.stride = 0;
    size_only.orientation = MORVEL_TOP_DOWN;
    const morvel_status checked = call.begin(*decoder, data, size, *params, size_only, [&](const morvel_picture_layout &layout) {
        return morvel::api::check_planes(*planes, layout.width, layout.height);
    });
    if (checked != MORVEL_OK) return call.finish(checked);
    const size_t sample = planes->bits == 8 ? 1 : 2;
    const morvel::SamplePlanes samples{planes->bits,
                                       planes->y,
                                       planes->u,
                                       planes->v,
                                       planes->y_stride / sample,
                                       planes->u_stride / sample,
                                       planes->v_stride / sample};
    const morvel::DecodeOutcome decoded =
        morvel::decode_samples_with_outcome(decoder->state, call.words, static_cast<uint32_t>(call.word_count * 4),
                                            {call.layout.width, call.layout.height}, samples);
    call.o = morvel::api::public_outcome(decoded, call.layout.width, call.layout.height);
    return call.finish(call.o.status);
}

}  // extern "C"
