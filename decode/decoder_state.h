// The decoder's state: everything one decode works on, passed explicitly to
// every internal operation. The exports bind one library-wide instance; our
// own tools may hold one per thread.
#pragma once

#include <cstdint>

namespace morvel {

inline constexpr int kBandCount = 42;
inline constexpr int kMaxWidth = 800;
inline constexpr int kMaxHeight = 600;
inline constexpr int kPlaneBufferFloats = 3 * kMaxWidth * kMaxHeight;  // 1,440,000 floats
inline constexpr int kPlaneBufferBytes = kPlaneBufferFloats * 4;        // 5,760,000 bytes
inline constexpr int kBandScratchEntries = 300000;
inline constexpr uint32_t DELIMITER_WORD = 0xFFFFFFFFu;
// Longest synthesis line (a row of the widest or a column of the tallest
// picture), and the columns that the column pass synthesises side by side.
inline constexpr int kMaxSynthesisLine = kMaxWidth > kMaxHeight ? kMaxWidth : kMaxHeight;
inline constexpr int kSynthesisBlockColumns = 32;

// Reader of a most-significant-bit-first bit stream over 32-bit words.
struct BitReader {
    uint32_t bit_buffer;    // not yet consumed bits of the last loaded word, left-aligned
    int32_t bits_held;      // 0 to 31 between operations
    const uint32_t *words;  // the caller's words, never written
    uint32_t position;      // index of the next word to load
    uint32_t word_count;
    int32_t band_count;     // band headers read since the field header
    // A read or skip asked for bits past the delimiter or the end that stops
    // the reader, and got zeros or nothing: the data ended early. Cleared by
    // reader_reset and by whoever wants to know about one stretch of reads.
    bool overrun;
};

struct HuffmanEntry {
    uint16_t code;   // codeword left-aligned in 16 bits
    uint8_t length;  // 1 to 16
    uint8_t symbol;
};

// Canonical decode table, plus the lookup derived from it for fast decoding.
inline constexpr int kHuffmanLookupBits = 10;

// What a short codeword does to a band in the coding mode of its table: the
// codeword's length (0 when the lookup does not settle it, or the symbol is
// an escape or the end of the band), the value to store (0 for a run, whose
// entries are zero already) and how far the index moves.
struct CoefficientStep {
    int16_t value;
    uint8_t advance;
    uint8_t length;
};

struct HuffmanDecodeTable {
    uint16_t entry_count;
    HuffmanEntry entries[256];
    // Indexed by the first kHuffmanLookupBits bits of the look-ahead: the
    // codeword length (low byte; 0 when the codeword is longer) and the
    // symbol (high byte). The stage that builds the tables owns this format.
    uint16_t lookup[1 << kHuffmanLookupBits];
    // The same lookup resolved to coefficient steps in coding mode
    // steps_mode (-1: not built). The coefficient stage owns this format.
    int16_t steps_mode;
    CoefficientStep steps[1 << kHuffmanLookupBits];
};

struct SubbandDescriptor {
    uint16_t x;
    uint16_t y;
    uint16_t width;
    uint16_t height;
    uint16_t component;
    int32_t plane_offset;  // floats from the Y plane start to the band's plane
    int32_t stride;        // floats from one plane row to the next
    int16_t level;         // 0 to 5
};

struct SubbandLayout {
    int32_t level_widths[7];   // W0..W6; entries below W[omitted_levels] unused
    int32_t level_heights[5];  // H0..H4
    int32_t band_count;
    SubbandDescriptor bands[kBandCount];
};

struct CoefficientPlanes {
    float *y;
    float *u;
    float *v;
};

struct FieldHeaderRecord {
    uint32_t header_words[3];
    uint16_t header_value;
};

struct DecoderState {
    uint8_t output_depth;  // 16, 24 or 32; 0 at load: no pixels written
    int32_t omitted_levels;
    bool full_frame;
    int32_t width;
    int32_t plane_rows;
    int32_t plane_size;  // floats per plane
    void *plane_buffer;  // kPlaneBufferBytes, obtained per call
    CoefficientPlanes planes;
    BitReader *reader;  // obtained per call
    SubbandLayout layout;
    HuffmanDecodeTable tables[3];
    const HuffmanDecodeTable *current_table;
    FieldHeaderRecord field_header;
    int16_t coefficients[kBandScratchEntries];
    float band_values[kBandScratchEntries];
    float synthesis_line[kMaxWidth + 16];  // one line with mirrored margins
    // A block of columns, interleaved, with four mirrored rows above and below.
    alignas(64) float synthesis_block[(kMaxSynthesisLine + 8) * kSynthesisBlockColumns];
};

// The one instance behind the exported calls; zero at load.
DecoderState &library_decoder_state();

}  // namespace morvel
