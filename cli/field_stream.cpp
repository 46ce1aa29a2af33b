#include "cli/field_stream.h"

#include <algorithm>
#include <cstring>

#include "fielddecode/bit_reader.h"
#include "fielddecode/headers.h"
#include "morvel.h"

namespace morvel::cli {
namespace {

constexpr std::size_t kChunkBytes = std::size_t{1} << 20;
constexpr uint64_t kHeaderWords = 5;

}  // namespace

bool field_starts_at(std::span<const uint32_t> words, std::size_t p) {
    if (p >= words.size() || words.size() - p < kHeaderWords) return false;
    BitReader reader{};
    reader_reset(reader, words.data() + p, static_cast<uint32_t>(kHeaderWords));
    FieldHeaderRecord header;
    return read_field_header(reader, header);
}

bool WordWindow::read_more() {
    if (eof_) return false;
    // The bytes of a word not yet complete stay at the front.
    if (bytes_.size() != kChunkBytes + 4) bytes_.resize(kChunkBytes + 4);
    const std::size_t n = read_(bytes_.data() + partial_, kChunkBytes);
    if (n == 0) {
        eof_ = true;
        return false;
    }
    const std::size_t held = partial_ + n;
    const std::size_t whole = held / 4;
    const std::size_t at = words_.size();
    words_.resize(at + whole);
    if (whole != 0) {
        if (order_ == WordOrder::big_endian)
            swap_word(bytes_.data(), words_.data() + at, static_cast<int32_t>(whole));
        else
            std::memcpy(words_.data() + at, bytes_.data(), whole * 4);
    }
    partial_ = held - whole * 4;
    std::memmove(bytes_.data(), bytes_.data() + whole * 4, partial_);
    return true;
}

bool WordWindow::reach(uint64_t word) {
    while (end() < word)
        if (!read_more()) return false;
    return true;
}

std::span<const uint32_t> WordWindow::span(uint64_t begin, uint64_t end) const {
    return std::span<const uint32_t>(words_).subspan(static_cast<std::size_t>(begin - first_),
                                                     static_cast<std::size_t>(end - begin));
}

void WordWindow::drop_before(uint64_t word) {
    if (word <= base_) return;
    base_ = std::min(word, end());
    // The words are moved down once the dropped ones are half of them, not
    // at every picture.
    const std::size_t dropped = static_cast<std::size_t>(base_ - first_);
    if (2 * dropped < words_.size()) return;
    words_.erase(words_.begin(), words_.begin() + static_cast<std::ptrdiff_t>(dropped));
    first_ = base_;
}

uint64_t StreamSplitter::find_field(uint64_t from, uint64_t limit) {
    uint64_t p = from;
    while (p < limit) {
        // Enough words after p to hold a header, unless the stream ends first.
        window_.reach(p + kHeaderWords);
        const bool eof = window_.at_end();
        if (eof && p >= window_.end()) return p;
        const uint64_t testable = eof ? window_.end() : window_.end() - (kHeaderWords - 1);
        const uint64_t scan_end = std::min(limit, testable);
        const std::span<const uint32_t> words = window_.span(window_.base(), window_.end());
        const uint64_t base = window_.base();
        // Only a delimiter can begin one: the rest is passed over quickly.
        for (; p < scan_end; ++p) {
            const std::size_t i = static_cast<std::size_t>(p - base);
            if (words[i] == DELIMITER_WORD && field_starts_at(words, i)) return p;
        }
        if (eof && p >= window_.end()) return p;
    }
    return limit;
}

std::optional<StreamPiece> StreamSplitter::next() {
    window_.reach(at_ + 1);
    if (at_ >= window_.end() && window_.at_end()) return std::nullopt;
    StreamPiece piece{StreamPiece::Kind::picture, at_, at_, false, at_};
    const uint64_t first = find_field(at_, at_ + kMostPictureWords);
    if (first > at_) {
        // Words before the next field header: a picture whose header is lost,
        // or what is too short to be one.
        const bool eof = window_.at_end() && first >= window_.end();
        piece.kind = first - at_ < kLeastFieldWords ? StreamPiece::Kind::skipped : StreamPiece::Kind::headerless;
        piece.end = first;
        piece.at_end = eof;
        // A full frame's lost first field still has its second behind it.
        if (piece.kind == StreamPiece::Kind::headerless && full_frame_ && !eof) {
            piece.second = first;
            piece.end = find_field(first + 1, first + kMostPictureWords);
        }
    } else {
        uint64_t end = find_field(at_ + 1, at_ + kMostPictureWords);
        const bool field_follows = end < at_ + kMostPictureWords && !(window_.at_end() && end >= window_.end());
        if (full_frame_ && field_follows) {
            piece.second = end;
            end = find_field(end + 1, end + kMostPictureWords);
        } else {
            piece.second = end;
        }
        piece.end = end;
    }
    piece.at_end = window_.at_end() && piece.end >= window_.end();
    at_ = piece.end;
    return piece;
}

uint64_t resume_after(const StreamPiece &piece, const DecodeOutcome &outcome, bool exact) {
    if (piece.kind != StreamPiece::Kind::picture) return piece.end;
    const bool two_fields = piece.second < piece.end;
    if (two_fields && outcome.fields_read == 1 && outcome.status == DecodeStatus::decoded) {
        // A view of a full frame: its first field decoded with the finest
        // levels left out, its second not read. The two fields of a frame
        // code about as many words; a stretch half as long again as the other
        // holds a field whose header was lost, as does, where the first
        // field's reading ends exactly, a field-sized stretch after it.
        const uint64_t first = piece.second - piece.begin, second = piece.end - piece.second;
        const uint64_t first_end = piece.begin + outcome.field_end[0];
        // (At the end of the stream the second stretch may be cut short.)
        const bool first_holds_two =
            exact ? piece.second > first_end && piece.second - first_end >= kLeastFieldWords &&
                        4 * (piece.second - first_end) >= first_end - piece.begin
                  : !piece.at_end && 2 * first >= 3 * second + 2 * kLeastFieldWords;
        // The second field's words begin the next picture.
        if (first_holds_two) return piece.second;
        // The next picture's first field is within the second stretch: it
        // begins a picture whose field header does not read.
        if (2 * second >= 3 * first + 2 * kLeastFieldWords) return piece.second + 1;
        return piece.end;
    }
    if (!exact) return piece.end;
    const auto ended_at = [&](int k) { return piece.begin + outcome.field_end[k]; };
    // Words between the end of the first field's reading and the field the
    // split put after it that are field-sized (a quarter of the first field,
    // at least): a field whose header is lost.
    const auto lost_field_after_first = [&] {
        const uint64_t first_end = ended_at(0);
        const uint64_t gap = piece.second > first_end ? piece.second - first_end : 0;
        return gap >= kLeastFieldWords && 4 * gap >= first_end - piece.begin;
    };
    if (outcome.status == DecodeStatus::decoded) {
        // Words the picture did not read before the next header: a field
        // whose header is lost, or a stretch too short for one.
        const uint64_t end = ended_at(outcome.fields_read - 1);
        return end < piece.end ? end : piece.end;
    }
    if (outcome.status == DecodeStatus::second_field_failed && outcome.fields[1].band_position < 0) {
        // The first field read, but no field header follows it where it
        // ended. If what lies between it and the header the split found is
        // field-sized (a quarter of the first field, at least), that is the
        // frame's second field, its header lost, and the header found begins
        // the next picture; otherwise the first field's last band was
        // damaged and the split holds.
        if (lost_field_after_first()) return piece.second;
    }
    return piece.end;
}

}  // namespace morvel::cli
