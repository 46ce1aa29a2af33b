// Outcomes as the C interface gives them, and in words: one sentence for a
// status, the names of the field result codes, and for a whole decode where
// and why each field stopped, phrased as the morvel tool reports it.
#include "api/outcome.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "fielddecode/headers.h"
#include "format/geometry.h"

namespace morvel::api {

// Three statuses share the return at the end: whether the first field failed or decoding never got
// that far, the caller learns only that no field was decoded.
morvel_status public_status(DecodeStatus status) {
    switch (status) {
        case DecodeStatus::decoded:
            return MORVEL_OK;
        case DecodeStatus::second_field_missing:
            return MORVEL_SECOND_FIELD_MISSING;
        case DecodeStatus::second_field_failed:
            return MORVEL_SECOND_FIELD_FAILED;
        case DecodeStatus::no_buffer:
            return MORVEL_ERROR_OUT_OF_MEMORY;
        case DecodeStatus::refused:
            // The sizes were checked as the request checks them.
            return MORVEL_ERROR_BAD_SIZE;
        case DecodeStatus::first_field_failed:
        case DecodeStatus::prepared_only:
        case DecodeStatus::not_decoded:
            break;
    }
    return MORVEL_FIELD_FAILED;
}

morvel_outcome public_outcome(const DecodeOutcome &decoded, uint32_t width, uint32_t height) {
    morvel_outcome o{};
    o.status = public_status(decoded.status);
    o.width = width;
    o.height = height;
    o.full_frame = is_full_frame({width, height}) ? 1 : 0;
    // Fields that were not read keep these values: code 0, and -1 for no band position.
    // add_field_failure words such a field as a bad header.
    o.fields[0] = o.fields[1] = {0, -1, -1};
    o.fields_read = decoded.fields_read;
    // The outcome has room for two fields, so the loop stops there whatever fields_read says.
    for (int32_t k = 0; k < decoded.fields_read && k < 2; ++k) {
        const FieldResult &f = decoded.fields[k];
        o.fields[k] = {f.code, f.band_position, f.truncated_band_position};
        // A field that failed decodes nothing: its cut band does not matter.
        if (f.ok && f.truncated_band_position >= 0) o.truncated = 1;
    }
    o.bitmap_written = decoded.bitmap_written ? 1 : 0;
    return o;
}

// Appends to the text, printf fashion. Text that does not fit is dropped without a sign to the
// caller.
void Sentence::add(const char *format, ...) {
    if (length >= sizeof text) return;
    va_list args;
    va_start(args, format);
    // vsnprintf returns the length the whole text would have had, not what it wrote. With length
    // 500 and 30 more characters, 11 are written and a terminator, length becomes 530, and the
    // last line brings it back to 511. A negative result leaves the length alone.
    const int n = std::vsnprintf(text + length, sizeof text - length, format, args);
    va_end(args);
    if (n > 0) length += static_cast<size_t>(n);
    if (length >= sizeof text) length = sizeof text - 1;
}

namespace {

// "first field, " before what concerns one field of a full frame.
const char *field_name(bool full_frame, int32_t k) {
    if (!full_frame) return "";
    return k == 0 ? "first field, " : "second field, ";
}

}  // namespace

void add_field_failure(Sentence &s, bool full_frame, int32_t k, const morvel_field_outcome &f) {
    s.add("%s", field_name(full_frame, k));
    // Without a band position no band was reached, so the code has nothing to add and is not
    // shown.
    if (f.band_position < 0) {
        s.add("bad field header");
    } else {
        s.add("band position %d: %s", static_cast<int>(f.band_position), morvel_field_code_text(f.code));
    }
}

void add_truncations(Sentence &s, const morvel_outcome &o, const char *before, const char *between) {
    bool first = true;
    for (int32_t k = 0; k < o.fields_read && k < 2; ++k) {
        const morvel_field_outcome &f = o.fields[k];
        // Code 1 marks a field that was read whole. Failed fields and those left at code 0 are
        // passed over, as their cut bands harm no picture.
        if (f.code != 1 || f.truncated_band_position < 0) continue;
        s.add("%s%sband position %d: the words end inside the band's data, the picture is damaged",
              first ? before : between, field_name(o.full_frame != 0, k), static_cast<int>(f.truncated_band_position));
        // Cleared only once a warning is written, not after field 0: if only the second field is
        // cut, its warning still starts with `before`.
        first = false;
    }
}

}  // namespace morvel::api

using morvel::api::Sentence;

extern "C" {

// Returns string literals, which the caller must not free. A value not listed, which a C caller
// can pass, reaches the return at the end.
MORVEL_API const char *morvel_status_text(morvel_status status) {
    switch (status) {
        case MORVEL_OK:
            return "success";
        case MORVEL_SECOND_FIELD_MISSING:
            return "the second field of the full frame is missing; its rows repeat the first field's";
        case MORVEL_SECOND_FIELD_FAILED:
            return "the second field of the full frame could not be read; its rows repeat the first field's";
        case MORVEL_FIELD_FAILED:
            return "the field could not be read; nothing was written";
        case MORVEL_ERROR_NULL_POINTER:
            return "a pointer that must be given is NULL";
        case MORVEL_ERROR_BAD_ARGUMENT:
            return "an argument is outside its range";
        case MORVEL_ERROR_BAD_SIZE:
            return "the picture size is outside 6 to 800 by 6 to 600, or the picture type above 255";
        case MORVEL_ERROR_BAD_DEPTH:
            return "the depth is not 16, 24 or 32 bits per pixel";
        case MORVEL_ERROR_BAD_STRIDE:
            return "the row stride is shorter than a row of pixels, or longer than any buffer";
        case MORVEL_ERROR_BUFFER_TOO_SMALL:
            return "the buffer is too small";
        case MORVEL_ERROR_OUT_OF_MEMORY:
            return "out of memory";
        case MORVEL_ERROR_TOO_LARGE:
            return "the compressed data is 4 GiB or larger";
    }
    return "unknown status";
}

MORVEL_API const char *morvel_field_code_text(int32_t code) {
    switch (code) {
        // Not one of the named band codes: it is the value public_outcome gives a field before any
        // result is copied in.
        case 0:
            return "bad field header";
        case morvel::BAND_HEADER_OK:
            return "read whole";
        case morvel::HUFFMAN_ERROR:
            return "Huffman error";
        case morvel::UNEXPECTED_DELIMITER:
            return "unexpected delimiter";
        case morvel::MISSING_DELIMITER:
            return "missing delimiter";
        case morvel::EOS_ERROR:
            return "end-of-stream error";
        case morvel::ZERO_BLOCK:
            return "zero block";
        case morvel::UNEXPECTED_EOF:
            return "the words end before the band header";
        case morvel::MODELLER_ERROR:
            return "modeller error";
        case morvel::BAD_BLOCK_HEADER:
            return "bad band code";
    }
    return "unknown result code";
}

// Returns the length of the whole sentence without its terminator, even if `text` got less. A
// caller can ask with NULL or size 0 first and then give one byte more: "decoded" returns 7 and
// needs 8, while a size of 4 receives "dec". The sentence itself ends at 511 characters.
MORVEL_API size_t morvel_outcome_text(const morvel_outcome *outcome, char *text, size_t size) {
    Sentence s;
    if (outcome == nullptr) {
        s.add("no outcome");
    } else {
        const morvel_outcome &o = *outcome;
        switch (o.status) {
            case MORVEL_OK:
                s.add("decoded");
                break;
            case MORVEL_FIELD_FAILED:
                s.add("not decoded: ");
                morvel::api::add_field_failure(s, o.full_frame != 0, 0, o.fields[0]);
                break;
            case MORVEL_SECOND_FIELD_MISSING:
                s.add("decoded the first field only: %s, %s", morvel::api::SECOND_FIELD_MISSING,
                      morvel::api::ROWS_REPEAT);
                break;
            case MORVEL_SECOND_FIELD_FAILED:
                s.add("decoded the first field only: ");
                // Index 1, as this status means that the first field was decoded and the second
                // stopped the reading.
                morvel::api::add_field_failure(s, o.full_frame != 0, 1, o.fields[1]);
                s.add("; %s", morvel::api::ROWS_REPEAT);
                break;
            default:
                // No field has anything to tell for these statuses, so the general sentence is
                // used.
                s.add("%s", morvel_status_text(o.status));
                break;
        }
        // Compares the status as a number, so the order of the values in libmorvel.h matters. Both
        // lead-ins are the same because the sentence already has a beginning.
        if (o.status >= MORVEL_OK) morvel::api::add_truncations(s, o, "; warning: ", "; warning: ");
    }
    // Size 0 must be kept out, as size - 1 would wrap round to the largest size_t.
    if (text != nullptr && size != 0) {
        const size_t n = s.length < size - 1 ? s.length : size - 1;
        std::memcpy(text, s.text, n);
        text[n] = '\0';
    }
    return s.length;
}

}  // extern "C"
