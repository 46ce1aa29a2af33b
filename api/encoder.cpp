// The encoder handle: the encoder's settings, at a quality or as a sequence
// at a target rate, and the words of the last picture, which the handle keeps
// for its caller; pictures come as RGB or as Y, U, V 4:2:2 planes. The
// encoder allocates; nothing it throws leaves here.
#include <cstdint>
#include <new>
#include <vector>

#include "api/planes.h"
#include "encode/colour.h"
#include "encode/encoder.h"
#include "encode/target_rate.h"
#include "format/geometry.h"
#include "libmorvel.h"
#include "recording/byte_order.h"

// Everything that lasts from one call to the next. The setters change the settings and the mode,
// and both encode calls fill `out`, whose words the caller is given a bare pointer to: that
// pointer holds only until the next encode on this handle or its destruction.
struct morvel_encoder {
    morvel::encode::EncoderSettings settings;
    // Looked at only in finish, when the words are handed out.
    int32_t order = MORVEL_WORDS_MSB_FIRST;
    // At a target rate: the sequence, begun again at each change of size.
    bool at_target_rate = false;
    morvel::encode::TargetRateSettings rate;
    // morvel_encoder_set_target_rate replaces it with a fresh one, and encode_picture passes each
    // picture's size to it before encoding at a rate.
    morvel::encode::TargetRateEncoder sequence;
    morvel::encode::EncoderScratch scratch;  // the encoder's room, kept for the next picture
    morvel::encode::EncodedPicture out;
    // The planes of the last picture given as samples, as the encoder takes them.
    std::vector<float> planes[3];
};

namespace {

constexpr double kHighestTargetRate = 24.0;  // bits per pixel: the picture's own size

// The switch has no default, so a compiler can point out a status added later. kBadInput leaves by
// the return at the end, as would a value outside the enumeration.
morvel_status encode_status(morvel::encode::EncodeStatus status) {
    switch (status) {
        case morvel::encode::EncodeStatus::kOk:
            return MORVEL_OK;
        case morvel::encode::EncodeStatus::kBadSize:
            return MORVEL_ERROR_BAD_SIZE;
        case morvel::encode::EncodeStatus::kBadInput:
            break;
    }
    return MORVEL_ERROR_BAD_ARGUMENT;
}

// View is RgbView or YuvView; only its width and height are read here. At a target rate the
// sequence must be told the size and the rate before the picture is encoded, and only kBadSize
// stops it there.
template <typename View>
morvel_status encode_picture(morvel_encoder &e, const View &view) {
    if (!e.at_target_rate) return encode_status(morvel::encode::encode_picture(view, e.settings, e.scratch, e.out));
    if (morvel::encode::target_rate_continue(e.sequence, view.width, view.height, e.rate) ==
        morvel::encode::SequenceStep::kBadSize)
        return MORVEL_ERROR_BAD_SIZE;
    return encode_status(morvel::encode::encode_picture_at_rate(e.sequence, view, e.settings, e.scratch, e.out));
}

// Runs the encode, then hands out the words in the order asked for.
template <typename Encode>
morvel_status finish(morvel_encoder &e, Encode encode, const void **data, size_t *size) {
    morvel_status status;
    // No exception may cross the C interface, so callers put all work that may allocate into
    // `encode`, including the resizing of the handle's planes.
    try {
        status = encode();
    } catch (...) {
        // The encoder's containers throw only when memory is short.
        status = MORVEL_ERROR_OUT_OF_MEMORY;
    }
    // The words are emptied so that a failed call leaves no half-made or earlier picture in the
    // handle. *data and *size stay as the caller had them.
    if (status != MORVEL_OK) {
        e.out.words.clear();
        return status;
    }
    std::vector<uint32_t> &words = e.out.words;
    // Reversed in place, source and target being the same bytes. From here on the handle's words
    // are in the caller's order and must not be read as numbers: on a little-endian machine
    // 0x11223344 now reads as 0x44332211.
    if (e.order == MORVEL_WORDS_MSB_FIRST) {
        auto *bytes = reinterpret_cast<uint8_t *>(words.data());
        morvel::reverse_word_bytes(bytes, bytes, words.size());
    }
    *data = words.data();
    *size = words.size() * 4;
    return MORVEL_OK;
}

}  // namespace

extern "C" {

MORVEL_API morvel_encoder *morvel_encoder_create(void) {
    morvel_encoder *e = new (std::nothrow) morvel_encoder();
    // A new handle thus encodes at quality 75, most significant byte first, with no target rate.
    if (e != nullptr) e->settings.quality = 75.0;
    return e;
}

MORVEL_API void morvel_encoder_destroy(morvel_encoder *encoder) {
    delete encoder;
}

// Quality and target rate exclude each other, and the setter called last decides. The old sequence
// may stay, since setting a rate starts a new one.
MORVEL_API morvel_status morvel_encoder_set_quality(morvel_encoder *encoder, double quality) {
    if (encoder == nullptr) return MORVEL_ERROR_NULL_POINTER;
    if (!(quality >= 0.0 && quality <= 100.0)) return MORVEL_ERROR_BAD_ARGUMENT;  // NaN too
    encoder->settings.quality = quality;
    encoder->at_target_rate = false;
    return MORVEL_OK;
}

MORVEL_API morvel_status morvel_encoder_set_target_rate(morvel_encoder *encoder, double bits_per_pixel) {
    if (encoder == nullptr) return MORVEL_ERROR_NULL_POINTER;
    // Written as a negated range so that NaN, which fails every comparison, is refused along with
    // 0 and anything above 24.
    if (!(bits_per_pixel > 0.0 && bits_per_pixel <= kHighestTargetRate)) return MORVEL_ERROR_BAD_ARGUMENT;
    encoder->at_target_rate = true;
    encoder->rate.bits_per_pixel = bits_per_pixel;
    // Starts over even when the same rate is set again, so a call between two pictures drops what
    // the sequence had carried over.
    encoder->sequence = morvel::encode::TargetRateEncoder{};
    return MORVEL_OK;
}

// Takes effect at the next encode; words already handed out keep their order.
MORVEL_API morvel_status morvel_encoder_set_word_order(morvel_encoder *encoder, int32_t order) {
    if (encoder == nullptr) return MORVEL_ERROR_NULL_POINTER;
    if (order != MORVEL_WORDS_MSB_FIRST && order != MORVEL_WORDS_NATIVE) return MORVEL_ERROR_BAD_ARGUMENT;
    encoder->order = order;
    return MORVEL_OK;
}

// Counts in both modes, as the settings go to the encoder with or without a target rate.
MORVEL_API morvel_status morvel_encoder_set_tune(morvel_encoder *encoder, int32_t tune) {
    if (encoder == nullptr) return MORVEL_ERROR_NULL_POINTER;
    if (tune != MORVEL_TUNE_PERCEPTUAL && tune != MORVEL_TUNE_PSNR) return MORVEL_ERROR_BAD_ARGUMENT;
    encoder->settings.tune =
        tune == MORVEL_TUNE_PSNR ? morvel::encode::Tune::kPsnr : morvel::encode::Tune::kPerceptual;
    return MORVEL_OK;
}

MORVEL_API morvel_status morvel_encode(morvel_encoder *encoder, const uint8_t *rgb, size_t rgb_size, uint32_t width,
                                       uint32_t height, size_t stride, const void **data, size_t *size) {
    if (encoder == nullptr || rgb == nullptr || data == nullptr || size == nullptr) return MORVEL_ERROR_NULL_POINTER;
    if (!morvel::is_picture_size({width, height})) return MORVEL_ERROR_BAD_SIZE;
    // The last row needs no padding. A 720 x 576 picture at stride 2176 needs 2176 * 575 + 2160 =
    // 1253360 bytes. A valid size never needs 0 bytes, so 0 can only mean a bad stride.
    const size_t need = morvel::api::plane_bytes(stride, height, static_cast<size_t>(width) * 3);
    if (need == 0) return MORVEL_ERROR_BAD_STRIDE;
    if (rgb_size < need) return MORVEL_ERROR_BUFFER_TOO_SMALL;
    // Only built here; finish runs it inside its try block.
    const auto encode = [&] {
        const morvel::encode::RgbView view{rgb, static_cast<int32_t>(width), static_cast<int32_t>(height), stride};
        return encode_picture(*encoder, view);
    };
    return finish(*encoder, encode, data, size);
}

MORVEL_API morvel_status morvel_encode_planes(morvel_encoder *encoder, const morvel_planes *planes, uint32_t width,
                                              uint32_t height, const void **data, size_t *size) {
    if (encoder == nullptr || planes == nullptr || data == nullptr || size == nullptr) return MORVEL_ERROR_NULL_POINTER;
    if (!morvel::is_picture_size({width, height})) return MORVEL_ERROR_BAD_SIZE;
    const morvel_status checked = morvel::api::check_planes(*planes, width, height);
    if (checked != MORVEL_OK) return checked;
    const auto encode = [&] {
        // U and V have half the columns, rounded up, and all the rows: a width of 7 gives 4.
        const uint32_t widths[3] = {width, (width + 1) / 2, (width + 1) / 2};
        const void *samples[3] = {planes->y, planes->u, planes->v};
        const size_t strides[3] = {planes->y_stride, planes->u_stride, planes->v_stride};
        for (int k = 0; k < 3; ++k) {
            std::vector<float> &plane = encoder->planes[k];
            // May throw, so it belongs inside the lambda. The handle keeps the vectors, so
            // pictures of the same size reuse their memory.
            plane.resize(static_cast<size_t>(widths[k]) * height);
            // The caller's strides count bytes and may include padding; the float rows are packed,
            // each starting widths[k] values after the one before.
            for (uint32_t r = 0; r < height; ++r)
                morvel::encode::studio_samples_to_plane(static_cast<const uint8_t *>(samples[k]) + r * strides[k],
                                                        static_cast<int32_t>(planes->bits),
                                                        static_cast<int32_t>(widths[k]),
                                                        plane.data() + static_cast<size_t>(r) * widths[k]);
        }
        // As the planes are packed, the widths also serve as the distance between rows; U and V
        // share widths[1].
        const morvel::encode::YuvView view{encoder->planes[0].data(), encoder->planes[1].data(),
                                           encoder->planes[2].data(), static_cast<int32_t>(width),
                                           static_cast<int32_t>(height), widths[0], widths[1]};
        return encode_picture(*encoder, view);
    };
    return finish(*encoder, encode, data, size);
}

}  // extern "C"
