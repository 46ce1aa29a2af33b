// One decoder for the tool's worker threads: its own decoder state on the heap
// (the state holds about 2 MB of tables and scratch arrays), and the precise
// reason when a field cannot be decoded.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "cli/image.h"
#include "decode/convert.h"
#include "decode/decoder_state.h"
#include "format/geometry.h"

namespace morvel::cli {

class FieldDecoder {
  public:
    FieldDecoder();
    ~FieldDecoder();
    FieldDecoder(const FieldDecoder &) = delete;
    FieldDecoder &operator=(const FieldDecoder &) = delete;

    // Decodes the words (in the machine's order) as a picture of the given
    // size (any size the decoder accepts; a full-frame size holds two
    // fields) into a bitmap of depth 16, 24 or 32 bits per pixel whose
    // padding bytes are zero. Throws a ToolError that says where and why the
    // field could not be read ("band position 17: missing delimiter"), in the
    // words of the C interface's outcomes (api/outcome.h). A full frame
    // whose second field is missing or damaged still has a picture (its even
    // rows repeat the odd rows): with `partial` it is returned and *partial
    // says what happened, without it the frame counts as failed. A picture
    // whose band data stopped early decodes damaged without an error;
    // *warning (if given) then names the band, and is empty otherwise.
    //
    // The bitmap is the decoder's own, kept for the next picture of the same
    // size and depth (no allocation, no clearing: the decoder writes every
    // pixel of a picture it returns), and valid until then.
    const Bitmap &decode(std::span<const uint32_t> words, const PictureSize &size, int depth,
                         std::string *partial = nullptr, std::string *warning = nullptr);
    // The same into planes of samples (decode/convert.h) instead of a bitmap.
    void decode_samples(std::span<const uint32_t> words, const PictureSize &size, const SamplePlanes &planes,
                        std::string *partial = nullptr, std::string *warning = nullptr);

    // What the last decode did, failed or not.
    const DecodeOutcome &outcome() const { return outcome_; }

    // The sizes at which words whose first field failed at `tried` do
    // decode, as a sentence for the message ("it decodes as 720x486: try
    // --type 10"), or empty: the full frames and their fields are tried.
    std::string size_hint(std::span<const uint32_t> words, const PictureSize &tried);

  private:
    // Throws for a picture that was not decoded (see decode).
    void check(const PictureSize &size, std::string *partial, std::string *warning);
    DecoderStateHandle state_;
    DecodeOutcome outcome_{};
    Bitmap bitmap_;
};

// Why a picture of one field (or a full frame, two_fields) whose field
// header could not be found was not decoded: "first field, bad field header".
std::string missing_field_header(bool two_fields);

}  // namespace morvel::cli
