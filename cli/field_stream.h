// Field streams: pictures back to back in one input, each exactly the form of
// a field file (one field, or the two fields of a full frame), the next
// beginning where the last ended, so that `cat` of field files is a stream.
//
// The stream is split at its field headers (a delimiter and a field header
// that reads, the decoder's own test), so that a damaged picture costs only
// itself: one field, or two for a full frame, runs from its header to the
// next one. What the decoder then says of a picture corrects the split where
// a field header was lost: the picture's reading ended before the next
// header, and the words after it are the next field, whose header no longer
// reads. Words that are no field at all (fewer than a field's least) are
// skipped and reported.
//
// Memory: the words from the oldest picture still in use on, read in chunks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "cli/field_file.h"
#include "decode/convert.h"

namespace morvel::cli {

// Whether the words at p begin a field: a delimiter and a field header that
// reads (five words, all of which must be at hand).
bool field_starts_at(std::span<const uint32_t> words, std::size_t p);

// The words of a stream as it is read: a window from `base` on, filled on
// demand from a reader of bytes (which returns 0 at the end). A last word
// that the bytes do not fill is dropped, as a field file's is.
class WordWindow {
  public:
    using ReadBytes = std::function<std::size_t(uint8_t *, std::size_t)>;
    WordWindow(ReadBytes read, WordOrder order) : read_(std::move(read)), order_(order) {}

    uint64_t base() const { return base_; }
    uint64_t end() const { return first_ + words_.size(); }  // one past the last word read
    bool at_end() const { return eof_; }
    // Reads until the window reaches `word` or the stream ends; false at the end.
    bool reach(uint64_t word);
    // The words [begin, end), which the window holds.
    std::span<const uint32_t> span(uint64_t begin, uint64_t end) const;
    // Forgets the words before `word`.
    void drop_before(uint64_t word);

  private:
    bool read_more();
    ReadBytes read_;
    WordOrder order_;
    std::vector<uint32_t> words_;
    std::vector<uint8_t> bytes_;  // what one read gives, behind the bytes of a word not yet complete
    std::size_t partial_ = 0;     // those bytes
    uint64_t base_ = 0;   // the first word still wanted
    uint64_t first_ = 0;  // the word at words_[0], up to base_
    bool eof_ = false;
};

// A stretch of the stream, in words from its start.
struct StreamPiece {
    enum class Kind {
        picture,     // begins with a field header: decode it
        headerless,  // a picture whose (first) field header does not read
        skipped,     // too short for a field: no picture
    };
    Kind kind;
    uint64_t begin;
    uint64_t end;
    // The piece reaches the end of the stream (a cut stream's last picture).
    bool at_end;
    // A full frame: where its second field begins as split.
    uint64_t second;
};

// The least a field holds: a delimiter and its header (five words) and 42
// band headers, each behind a delimiter but the first.
inline constexpr uint64_t kLeastFieldWords = 5 + 1 + 2 * 41;

// The most a picture may hold, as for a field file; a picture that runs on
// further without a field header is cut there.
inline constexpr uint64_t kMostPictureWords = uint64_t{16} << 20;

class StreamSplitter {
  public:
    StreamSplitter(WordWindow &window, bool full_frame) : window_(window), full_frame_(full_frame) {}
    // The next piece, from where the last ended (or where resume_at put the
    // splitter); none at the end of the stream.
    std::optional<StreamPiece> next();
    void resume_at(uint64_t word) { at_ = word; }

  private:
    // The first field start in [from, limit), or limit (the end of the stream
    // if it comes first).
    uint64_t find_field(uint64_t from, uint64_t limit);
    WordWindow &window_;
    bool full_frame_;
    uint64_t at_ = 0;
};

// Where the stream goes on after a decoded picture: the piece's end, or where
// its reading stopped when the words after that are a field of their own.
// Only a decode that reads every field of the piece to its end (exact: no
// level left out, a field for each field of the piece) can tell.
uint64_t resume_after(const StreamPiece &piece, const DecodeOutcome &outcome, bool exact);

}  // namespace morvel::cli
