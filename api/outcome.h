// A decode's outcome as the C interface gives it (morvel_outcome), and in
// words: every phrase of a sentence about an outcome, written once for
// morvel_outcome_text and for the messages of the morvel tool.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "decode/picture.h"
#include "libmorvel.h"

namespace morvel::api {

morvel_status public_status(DecodeStatus status);

// The outcome of a decode of a width x height picture; its status is the
// decode's.
morvel_outcome public_outcome(const DecodeOutcome &decoded, uint32_t width, uint32_t height);

// A sentence built in a fixed buffer: nothing here may fail for memory. Its
// end is cut, and kept terminated, where the buffer ends.
struct Sentence {
    char text[512];
    size_t length = 0;

#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    void
    add(const char *format, ...);
    std::string str() const { return std::string(text, length); }
};

// Where and why the reading of field k (0 or 1) stopped, as its outcome f
// says: "first field, band position 17: missing delimiter", "bad field
// header" (the field is named only in a full frame).
void add_field_failure(Sentence &s, bool full_frame, int32_t k, const morvel_field_outcome &f);

// The warning for each field that decoded with band data cut short: "band
// position 41: the words end inside the band's data, the picture is damaged",
// the field named in a full frame; `before` the first, `between` the next.
// Nothing when every band was whole.
void add_truncations(Sentence &s, const morvel_outcome &o, const char *before, const char *between);

// A full frame without its second field.
inline constexpr const char *SECOND_FIELD_MISSING = "the second field is missing";
inline constexpr const char *ROWS_REPEAT = "its rows repeat the first field's";

}  // namespace morvel::api
