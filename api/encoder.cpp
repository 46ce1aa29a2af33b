// The encoder handle: the encoder's settings, at a quality or as a sequence
// at a target rate, and the words of the last picture, which the handle keeps
// for its caller. The encoder allocates; nothing it throws leaves here.
#include <cstdint>
#include <new>
#include <vector>

#include "encode/encoder.h"
#include "encode/target_rate.h"
#include "format/geometry.h"
#include "libmorvel.h"
#include "recording/byte_order.h"

struct morvel_encoder {
    morvel::encode::EncoderSettings settings;
    int32_t order = MORVEL_WORDS_MSB_FIRST;
    // At a target rate: the sequence, begun at the size of its first picture.
    bool at_target_rate = false;
    double target_bpp = 0.0;
    bool sequence_begun = false;
    uint32_t sequence_width = 0;
    uint32_t sequence_height = 0;
    morvel::encode::TargetRateEncoder sequence;
    morvel::encode::EncodedPicture out;
};

namespace {

constexpr double kHighestTargetRate = 24.0;  // bits per pixel: the picture's own size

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

morvel_status encode_picture(morvel_encoder &e, const morvel::encode::RgbView &view, uint32_t width,
                             uint32_t height) {
    if (!e.at_target_rate) return encode_status(morvel::encode::encode_picture(view, e.settings, e.out));
    if (!e.sequence_begun || e.sequence_width != width || e.sequence_height != height) {
        morvel::encode::TargetRateSettings rate;
        rate.bits_per_pixel = e.target_bpp;
        e.sequence = morvel::encode::TargetRateEncoder{};
        if (!morvel::encode::target_rate_begin(e.sequence, static_cast<int32_t>(width), static_cast<int32_t>(height),
                                               rate))
            return MORVEL_ERROR_BAD_SIZE;
        e.sequence_begun = true;
        e.sequence_width = width;
        e.sequence_height = height;
    }
    return encode_status(morvel::encode::encode_picture_at_rate(e.sequence, view, e.settings, e.out));
}

}  // namespace

extern "C" {

MORVEL_API morvel_encoder *morvel_encoder_create(void) {
    morvel_encoder *e = new (std::nothrow) morvel_encoder();
    if (e != nullptr) e->settings.quality = 75.0;
    return e;
}

MORVEL_API void morvel_encoder_destroy(morvel_encoder *encoder) {
    delete encoder;
}

MORVEL_API morvel_status morvel_encoder_set_quality(morvel_encoder *encoder, double quality) {
    if (encoder == nullptr) return MORVEL_ERROR_NULL_POINTER;
    if (!(quality >= 0.0 && quality <= 100.0)) return MORVEL_ERROR_BAD_ARGUMENT;  // NaN too
    encoder->settings.quality = quality;
    encoder->at_target_rate = false;
    return MORVEL_OK;
}

MORVEL_API morvel_status morvel_encoder_set_target_rate(morvel_encoder *encoder, double bits_per_pixel) {
    if (encoder == nullptr) return MORVEL_ERROR_NULL_POINTER;
    if (!(bits_per_pixel > 0.0 && bits_per_pixel <= kHighestTargetRate)) return MORVEL_ERROR_BAD_ARGUMENT;
    encoder->at_target_rate = true;
    encoder->target_bpp = bits_per_pixel;
    encoder->sequence_begun = false;
    return MORVEL_OK;
}

MORVEL_API morvel_status morvel_encoder_set_word_order(morvel_encoder *encoder, int32_t order) {
    if (encoder == nullptr) return MORVEL_ERROR_NULL_POINTER;
    if (order != MORVEL_WORDS_MSB_FIRST && order != MORVEL_WORDS_NATIVE) return MORVEL_ERROR_BAD_ARGUMENT;
    encoder->order = order;
    return MORVEL_OK;
}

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
    if (width < morvel::kMinPictureSide || width > morvel::kMaxWidth || height < morvel::kMinPictureSide ||
        height > morvel::kMaxHeight)
        return MORVEL_ERROR_BAD_SIZE;
    const size_t row_bytes = static_cast<size_t>(width) * 3;
    if (stride < row_bytes || stride > (SIZE_MAX - row_bytes) / (height - 1)) return MORVEL_ERROR_BAD_STRIDE;
    if (rgb_size < stride * (height - 1) + row_bytes) return MORVEL_ERROR_BUFFER_TOO_SMALL;
    morvel_status status;
    try {
        const morvel::encode::RgbView view{rgb, static_cast<int32_t>(width), static_cast<int32_t>(height), stride};
        status = encode_picture(*encoder, view, width, height);
    } catch (...) {
        // The encoder's containers throw only when memory is short.
        status = MORVEL_ERROR_OUT_OF_MEMORY;
    }
    if (status != MORVEL_OK) {
        encoder->out.words.clear();
        return status;
    }
    std::vector<uint32_t> &words = encoder->out.words;
    if (encoder->order == MORVEL_WORDS_MSB_FIRST) {
        auto *bytes = reinterpret_cast<uint8_t *>(words.data());
        morvel::reverse_word_bytes(bytes, bytes, words.size());
    }
    *data = words.data();
    *size = words.size() * 4;
    return MORVEL_OK;
}

}  // extern "C"
