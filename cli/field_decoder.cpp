#include "cli/field_decoder.h"

#include <algorithm>
#include <vector>

#include "cli/picture_type.h"
#include "cli/tool_error.h"
#include "decode/convert.h"
#include "libmorvel.h"

namespace morvel::cli {

std::string result_code_name(int32_t code) {
    return morvel_field_code_text(code);
}

namespace {

std::string describe(const FieldResult &field) {
    if (field.band_position < 0) return "bad field header";
    return "band position " + std::to_string(field.band_position) + ": " + result_code_name(field.code);
}

// The bands whose words ended inside their data, in the fields that decoded.
std::string truncation_warning(const DecodeOutcome &outcome, bool full_frame) {
    std::string text;
    for (int32_t k = 0; k < outcome.fields_read; ++k) {
        const FieldResult &field = outcome.fields[k];
        if (!field.ok || field.truncated_band_position < 0) continue;
        if (!text.empty()) text += "; ";
        if (full_frame) text += k == 0 ? "first field, " : "second field, ";
        text += "band position " + std::to_string(field.truncated_band_position) +
                ": the words end inside the band's data; the picture is damaged";
    }
    return text;
}

}  // namespace

// Value-initialised: the state starts all zero, as the library's own does.
FieldDecoder::FieldDecoder() : state_(make_decoder_state()) {}
FieldDecoder::~FieldDecoder() = default;

const Bitmap &FieldDecoder::decode(std::span<const uint32_t> words, const PictureSize &size, int depth,
                                   std::string *partial, std::string *warning) {
    Bitmap &bitmap = bitmap_;
    if (bitmap.width != size.width || bitmap.height != size.height || bitmap.depth != depth) {
        // Padding bytes and bit 15 of 16-bit pixels keep what the buffer holds: zeros.
        bitmap = Bitmap{size.width, size.height, depth, {}};
        bitmap.bytes.assign(bitmap.row_size() * static_cast<std::size_t>(size.height), 0);
    }
    set_output_depth(*state_, static_cast<uint32_t>(depth));
    const morvel::PictureSize picture{static_cast<uint32_t>(size.width), static_cast<uint32_t>(size.height)};
    outcome_ = decode_with_outcome(*state_, words.data(), bitmap.bytes.data(), static_cast<uint32_t>(words.size() * 4),
                                   picture, 0);
    check(size, partial, warning);
    return bitmap;
}

void FieldDecoder::decode_samples(std::span<const uint32_t> words, const PictureSize &size,
                                  const SamplePlanes &planes, std::string *partial, std::string *warning) {
    const morvel::PictureSize picture{static_cast<uint32_t>(size.width), static_cast<uint32_t>(size.height)};
    outcome_ = decode_samples_with_outcome(*state_, words.data(), static_cast<uint32_t>(words.size() * 4), picture,
                                           planes);
    check(size, partial, warning);
}

void FieldDecoder::check(const PictureSize &size, std::string *partial, std::string *warning) {
    const DecodeOutcome &outcome = outcome_;
    if (warning) *warning = truncation_warning(outcome, is_full_frame(size));
    std::string second;
    switch (outcome.status) {
        case DecodeStatus::decoded:
            return;
        case DecodeStatus::first_field_failed:
            throw ToolError(is_full_frame(size) ? "first field, " + describe(outcome.fields[0])
                                                : describe(outcome.fields[0]));
        case DecodeStatus::second_field_missing:
            second = "the second field is missing";
            break;
        case DecodeStatus::second_field_failed:
            second = "second field, " + describe(outcome.fields[1]);
            break;
        case DecodeStatus::no_buffer:
            throw ToolError("the decoder's buffers could not be obtained");
        case DecodeStatus::refused:
            throw ToolError("the decoder refused the request (code " + std::to_string(outcome.request_code) + ")");
        case DecodeStatus::prepared_only:
        case DecodeStatus::not_decoded:
            break;
    }
    if (second.empty()) throw ToolError("nothing was decoded");
    if (!partial) throw ToolError(second);
    *partial = second + "; its rows repeat the first field's";
}

std::string FieldDecoder::size_hint(std::span<const uint32_t> words, const PictureSize &tried) {
    struct Candidate {
        PictureSize size;
        const char *option;
    };
    // The full frames, and the fields that make them up. (Smaller types
    // leave bands out, so that a damaged field may well decode at one.)
    static const Candidate kFrames[] = {{{720, 576}, "--type 0"},
                                        {{720, 486}, "--type 10"},
                                        {{640, 480}, "--size 640x480"},
                                        {{768, 576}, "--size 768x576"},
                                        {{640, 486}, "--size 640x486"}};
    // Then single fields, larger first: those of the frames, the sizes of
    // the smaller types' pictures and the common smaller pictures, each as
    // the encoder codes a picture of that size.
    static const Candidate kFields[] = {
        {{768, 288}, "--size 768x288"}, {{720, 288}, "--size 720x288"}, {{720, 243}, "--size 720x243"},
        {{640, 243}, "--size 640x243"}, {{640, 240}, "--size 640x240"}, {{360, 288}, "--size 360x288"},
        {{360, 243}, "--size 360x243"}, {{352, 288}, "--size 352x288"}, {{352, 240}, "--size 352x240"},
        {{320, 240}, "--size 320x240"}, {{180, 144}, "--size 180x144"}, {{180, 122}, "--size 180x122"},
        {{90, 72}, "--size 90x72"},     {{90, 61}, "--size 90x61"},     {{45, 36}, "--size 45x36"},
        {{45, 31}, "--size 45x31"}};
    const DecodeOutcome kept = outcome_;
    const auto hint_from = [&](std::span<const Candidate> candidates) {
        std::string sizes, options;
        int found = 0;
        std::vector<PictureSize> whole_at;
        for (const Candidate &c : candidates) {
            if (c.size.width == tried.width && c.size.height == tried.height) continue;
            // The words of a picture decode at smaller views of it too
            // (levels left out): only its own size is named.
            const bool view = std::any_of(whole_at.begin(), whole_at.end(), [&](const PictureSize &s) {
                return c.size.width <= s.width && c.size.height <= s.height;
            });
            if (view) continue;
            const morvel::PictureSize picture{static_cast<uint32_t>(c.size.width),
                                              static_cast<uint32_t>(c.size.height)};
            // No bitmap: the fields are read, nothing is written.
            const DecodeOutcome o =
                decode_with_outcome(*state_, words.data(), nullptr, static_cast<uint32_t>(words.size() * 4), picture, 0);
            // A size that is not the field's may still read every band
            // header, its bands' data running short or long.
            bool whole = o.status == DecodeStatus::decoded;
            for (int32_t k = 0; k < o.fields_read; ++k) whole = whole && o.fields[k].truncated_band_position < 0;
            if (!whole) continue;
            whole_at.push_back(c.size);
            const std::string joint = found == 0 ? "" : ", ";
            sizes += joint + size_text(c.size.width, c.size.height);
            options += joint + c.option;
            ++found;
        }
        return found == 0 ? std::string() : "it decodes as " + sizes + ": try " + options;
    };
    // A frame's first field decodes as a single field too: fields are named
    // only when no frame decodes.
    std::string hint = hint_from(kFrames);
    if (hint.empty()) hint = hint_from(kFields);
    outcome_ = kept;
    return hint;
}

}  // namespace morvel::cli
