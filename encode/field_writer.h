// The field writer: compressed fields written from values, in exactly the
// format the field decoding reads. A BitWriter collects bits most significant
// first into 32-bit words; the header writers and the coefficient coder put
// headers and Huffman-coded band data into it; a FieldWriter strings a field
// together, its bands in DECODE_ORDER with a delimiter before every band but
// the first.
#pragma once

#include <cstdint>
#include <vector>

#include "format/coding_modes.h"
#include "format/field.h"
#include "format/huffman_codes.h"

namespace morvel {

struct BitWriter {
    std::vector<uint32_t> words;  // whole words written
    uint32_t pending = 0;         // bits of the word being filled, left-aligned
    int32_t pending_bits = 0;     // 0 to 31
    // Whole data words (not written by put_word) that came out all ones: such
    // a word reads as a delimiter when the next word is not all ones too.
    int32_t all_ones_data_words = 0;
};

// The low `count` bits (0 to 32) of value, most significant first.
inline void put_bits(BitWriter &writer, uint32_t value, int32_t count) {
    if (count <= 0) return;
    const uint64_t bits = count == 32 ? value : value & ((1u << count) - 1);
    // pending_bits + count <= 63: the accumulator holds them all.
    uint64_t acc = static_cast<uint64_t>(writer.pending) << 32 | bits << (64 - writer.pending_bits - count);
    int32_t held = writer.pending_bits + count;
    if (held >= 32) {
        const uint32_t word = static_cast<uint32_t>(acc >> 32);
        if (word == DELIMITER_WORD) writer.all_ones_data_words += 1;
        writer.words.push_back(word);
        acc <<= 32;
        held -= 32;
    }
    writer.pending = static_cast<uint32_t>(acc >> 32);
    writer.pending_bits = held;
}
// Zero bits up to the next word boundary.
void pad_to_word(BitWriter &writer);
// Pads, then writes the word whole.
void put_word(BitWriter &writer, uint32_t word);
// Every word written so far, the last one padded with zeros.
std::vector<uint32_t> finished_words(const BitWriter &writer);

// A symbol's codeword, right-aligned; length 0 when the table codes no such
// symbol.
struct HuffmanCode {
    uint16_t code;
    uint8_t length;
};
struct HuffmanEncodeTable {
    HuffmanCode codes[256];
};

void build_huffman_encode_table(const HuffmanCodeSpec &definition, HuffmanEncodeTable &table);
// The tables of kHuffmanCodeSpecs, by table number 0 to 2.
const HuffmanEncodeTable &huffman_encode_table(int32_t table);
// The table number the decoder selects for a band (mode 1: by component).
int32_t huffman_table_for(int32_t coding_mode, int32_t component);

// False, writing nothing, when the table has no codeword for the symbol.
bool put_symbol(BitWriter &writer, const HuffmanEncodeTable &table, uint8_t symbol);

// One coded symbol and its extra bits.
struct BandSymbol {
    uint8_t symbol;
    uint8_t extra_bits;
    uint16_t extra;
    bool operator==(const BandSymbol &) const = default;
};

// The symbol of one nonzero value in the mode (0 or 1): direct or the escape
// whose class holds it. False when the mode cannot carry it.
bool value_band_symbol(int32_t coding_mode, int32_t value, BandSymbol &symbol);

// Appends the symbols that code the coefficients in the mode (0 or 1): direct
// values and short runs where they reach, else the escape whose class holds
// the value or the run; runs longer than one symbol codes are split. With
// end_of_band, trailing zeros of a mode-1 band are coded by the end-of-band
// symbol. False when a value lies beyond the mode's escapes (mode 1: more
// than 8736 in magnitude) or the mode is neither.
bool band_symbols(int32_t coding_mode, const int16_t *coefficients, int32_t count, bool end_of_band,
                  std::vector<BandSymbol> &symbols);

// Each symbol's codeword, then its extra bits. Symbols the table does not
// code are left out.
void put_band_symbols(BitWriter &writer, const HuffmanEncodeTable &table, const std::vector<BandSymbol> &symbols);

// Codes the coefficients with the table the decoder selects for the mode and
// component. False, writing nothing, when band_symbols fails.
bool write_band_coefficients(BitWriter &writer, int32_t coding_mode, int32_t component, const int16_t *coefficients,
                             int32_t count, bool end_of_band);

struct FieldHeaderFields {
    uint8_t marker = static_cast<uint8_t>(FIELD_MARKER_AT);
    uint8_t field_code = static_cast<uint8_t>(FIELD_CODE);
    uint16_t header_value = 0;
    uint32_t header_words[3] = {0, 0, 0};
};

// From the next word boundary: a delimiter, the marker word, the three header
// words.
void write_field_header(BitWriter &writer, const FieldHeaderFields &fields);
// From the next word boundary: band code and bin width (8 fraction bits).
void write_band_header(BitWriter &writer, uint32_t band_code, uint32_t bin_width_q8);

// The coding mode of a band code: 0, 1, or -1 for an absent band or a code
// the decoder refuses.
int32_t band_code_mode(uint32_t band_code);

// A field as the decoder reads it. The band_position-th band written after
// the field header is band DECODE_ORDER[band_position], whose component
// chooses the mode-1 table (bands beyond the 42nd count as Y). A second
// field_header starts the next field on the same words.
struct FieldWriter {
    BitWriter out;
    int32_t band_position = 0;   // bands begun since the field header
    int32_t current_table = -1;  // the current band's table, -1 when it has no data

    void field_header(const FieldHeaderFields &fields = {});
    // The next band whole: band_header, then the coefficients coded in the
    // band code's mode (none for 143 or a refused code). False, writing
    // nothing and not counting the band, when the coefficients cannot be
    // coded in the mode.
    bool band(uint32_t band_code, uint32_t bin_width_q8, const int16_t *coefficients, int32_t count,
              bool end_of_band = false);
    // Begins the next band: a delimiter unless it is the first, the header.
    void band_header(uint32_t band_code, uint32_t bin_width_q8);
    // Raw pieces of the current band, for streams no coefficients give.
    bool symbol(uint8_t symbol);
    void bits(uint32_t value, int32_t count) { put_bits(out, value, count); }
    void word(uint32_t value) { put_word(out, value); }
    void delimiter() { put_word(out, DELIMITER_WORD); }

    std::vector<uint32_t> words() const { return finished_words(out); }
};

}  // namespace morvel
