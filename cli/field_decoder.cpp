#include "cli/field_decoder.h"

#include <algorithm>
#include <vector>

#include "api/outcome.h"
#include "cli/picture_type.h"
#include "cli/tool_error.h"
#include "decode/convert.h"
#include "format/geometry.h"

namespace morvel::cli {

std::string missing_field_header(bool two_fields) {
    api::Sentence s;
    api::add_field_failure(s, two_fields, 0, {0, -1, -1});
    return s.str();
}

// Value-initialised: the state starts all zero, as the library's own does.
FieldDecoder::FieldDecoder() : state_(make_decoder_state()) {}
FieldDecoder::~FieldDecoder() = default;

const Bitmap &FieldDecoder::decode(std::span<const uint32_t> words, const PictureSize &size, int depth,
                                   std::string *partial, std::string *warning) {
    Bitmap &bitmap = bitmap_;
    if (size_of(bitmap) != size || bitmap.depth != depth) {
        // Padding bytes and bit 15 of 16-bit pixels keep what the buffer holds: zeros.
        bitmap = Bitmap{static_cast<int>(size.width), static_cast<int>(size.height), depth, {}};
        bitmap.bytes.assign(bitmap.row_size() * static_cast<std::size_t>(size.height), 0);
    }
    set_output_depth(*state_, static_cast<uint32_t>(depth));
    outcome_ = decode_with_outcome(*state_, words.data(), bitmap.bytes.data(), static_cast<uint32_t>(words.size() * 4),
                                   size, 0);
    check(size, partial, warning);
    return bitmap;
}

void FieldDecoder::decode_samples(std::span<const uint32_t> words, const PictureSize &size,
                                  const SamplePlanes &planes, std::string *partial, std::string *warning) {
    outcome_ = decode_samples_with_outcome(*state_, words.data(), static_cast<uint32_t>(words.size() * 4), size,
                                           planes);
    check(size, partial, warning);
}

void FieldDecoder::check(const PictureSize &size, std::string *partial, std::string *warning) {
    const morvel_outcome o = api::public_outcome(outcome_, size.width, size.height);
    if (warning) {
        api::Sentence s;
        api::add_truncations(s, o, "", "; ");
        *warning = s.str();
    }
    api::Sentence second;
    switch (outcome_.status) {
        case DecodeStatus::decoded:
            return;
        case DecodeStatus::first_field_failed: {
            api::Sentence first;
            api::add_field_failure(first, o.full_frame != 0, 0, o.fields[0]);
            throw ToolError(first.str());
        }
        case DecodeStatus::second_field_missing:
            second.add("%s", api::SECOND_FIELD_MISSING);
            break;
        case DecodeStatus::second_field_failed:
            api::add_field_failure(second, true, 1, o.fields[1]);
            break;
        case DecodeStatus::no_buffer:
            throw ToolError("the decoder's buffers could not be obtained");
        case DecodeStatus::refused:
            throw ToolError("the decoder refused the request (code " + std::to_string(outcome_.request_code) + ")");
        case DecodeStatus::prepared_only:
        case DecodeStatus::not_decoded:
            throw ToolError("nothing was decoded");
    }
    if (!partial) throw ToolError(second.str());
    second.add("; %s", api::ROWS_REPEAT);
    *partial = second.str();
}

std::string FieldDecoder::size_hint(std::span<const uint32_t> words, const PictureSize &tried) {
    // The full frames (smaller types leave bands out, so that a damaged
    // field may well decode at one); then single fields, larger first: those
    // of the frames, the sizes of the smaller types' pictures and the common
    // smaller pictures, each as the encoder codes a picture of that size.
    static const std::vector<PictureSize> frames(std::begin(FullFrameSizes), std::end(FullFrameSizes));
    static const std::vector<PictureSize> fields = {
        {768, 288}, {720, 288}, {720, 243}, {640, 243}, {640, 240}, {360, 288}, {360, 243}, {352, 288},
        {352, 240}, {320, 240}, {180, 144}, {180, 122}, {90, 72},   {90, 61},   {45, 36},   {45, 31}};
    // The option that names a size: the picture type of its size, where one
    // has it.
    const auto option = [](const PictureSize &size) {
        for (const uint32_t type : {0u, 10u})
            if (picture_size(type) == size) return "--type " + std::to_string(type);
        return "--size " + size_text(size.width, size.height);
    };
    const DecodeOutcome kept = outcome_;
    const auto hint_from = [&](const std::vector<PictureSize> &candidates) {
        std::string sizes, options;
        int found = 0;
        std::vector<PictureSize> whole_at;
        for (const PictureSize &c : candidates) {
            if (c == tried) continue;
            // The words of a picture decode at smaller views of it too
            // (levels left out): only its own size is named.
            const bool view = std::any_of(whole_at.begin(), whole_at.end(), [&](const PictureSize &s) {
                return c.width <= s.width && c.height <= s.height;
            });
            if (view) continue;
            // No bitmap: the fields are read, nothing is written.
            const DecodeOutcome o =
                decode_with_outcome(*state_, words.data(), nullptr, static_cast<uint32_t>(words.size() * 4), c, 0);
            // A size that is not the field's may still read every band
            // header, its bands' data running short or long.
            bool whole = o.status == DecodeStatus::decoded;
            for (int32_t k = 0; k < o.fields_read; ++k) whole = whole && o.fields[k].truncated_band_position < 0;
            if (!whole) continue;
            whole_at.push_back(c);
            const std::string joint = found == 0 ? "" : ", ";
            sizes += joint + size_text(c.width, c.height);
            options += joint + option(c);
            ++found;
        }
        return found == 0 ? std::string() : "it decodes as " + sizes + ": try " + options;
    };
    // A frame's first field decodes as a single field too: fields are named
    // only when no frame decodes.
    std::string hint = hint_from(frames);
    if (hint.empty()) hint = hint_from(fields);
    outcome_ = kept;
    return hint;
}

}  // namespace morvel::cli
