// The field writer.
#include "encode/field_writer.h"

namespace morvel {
namespace {

// Data words go through here so that an all-ones word is counted. put_word pushes its word
// directly, which keeps deliberate delimiters out of the count.
void complete_word(BitWriter &writer, uint32_t word) {
    if (word == DELIMITER_WORD) writer.all_ones_data_words += 1;
    writer.words.push_back(word);
}

// The first class that reaches the amount wins, so the classes must ascend by largest. Null means
// the amount lies beyond the last class.
const EscapeClass *escape_for(const EscapeClass *classes, int32_t count, int32_t amount) {
    for (int32_t k = 0; k < count; ++k) {
        if (amount <= classes[k].largest) return &classes[k];
    }
    return nullptr;
}

bool value_symbol(const CodingAlphabet &a, int32_t v, BandSymbol &symbol) {
    const int32_t magnitude = v < 0 ? -v : v;
    if (magnitude <= a.largest_direct_value) {
        symbol = {static_cast<uint8_t>(v + a.value_offset), 0, 0};
        return true;
    }
    const EscapeClass *c = escape_for(a.value_escapes, a.value_escape_count, magnitude);
    if (c == nullptr) return false;
    // A class begins one past the largest of the class before it, the first one just past the
    // direct values.
    const int32_t smallest = c == a.value_escapes ? a.largest_direct_value + 1 : (c - 1)->largest + 1;
    const uint32_t sign = 1u << (c->extra_bits - 1);
    // The top extra bit is the sign. Positive values count up from the class's smallest, negative
    // ones down from its largest, so the codes ascend with the value. In a class of 5 to 8 with 3
    // extra bits, 6 gives 1 and -6 gives 4 | 2 = 6.
    const uint32_t e = v > 0 ? static_cast<uint32_t>(magnitude - smallest) : sign | (c->largest - magnitude);
    symbol = {c->symbol, c->extra_bits, static_cast<uint16_t>(e)};
    return true;
}

// A run that fits the band; longer than one symbol codes, it is split.
void run_symbols(const CodingAlphabet &a, int32_t run, std::vector<BandSymbol> &symbols) {
    const EscapeClass &longest = a.run_escapes[a.run_escape_count - 1];
    const int32_t longest_run = longest.largest < kLongestRun ? longest.largest : kLongestRun;
    while (run > 0) {
        // The longest codable run is taken until the rest fits: with a limit of 100, a run of 250
        // becomes 100, 100 and 50.
        const int32_t r = run < longest_run ? run : longest_run;
        run -= r;
        if (r <= a.longest_short_run) {
            symbols.push_back({static_cast<uint8_t>(r + a.run_offset), 0, 0});
            continue;
        }
        // Never null: r is at most the last class's largest.
        const EscapeClass *c = escape_for(a.run_escapes, a.run_escape_count, r);
        const int32_t shortest = c == a.run_escapes ? a.longest_short_run + 1 : (c - 1)->largest + 1;
        symbols.push_back({c->symbol, c->extra_bits, static_cast<uint16_t>(r - shortest)});
    }
}

}  // namespace

void pad_to_word(BitWriter &writer) {
    if (writer.pending_bits == 0) return;
    // At most 31 bits are pending and they are left-aligned, so the low bit is zero and a padded
    // word never counts as all ones.
    complete_word(writer, writer.pending);
    writer.pending = 0;
    writer.pending_bits = 0;
}

void put_word(BitWriter &writer, uint32_t word) {
    pad_to_word(writer);
    writer.words.push_back(word);
}

// Works on a copy and leaves the pending bits in place, so writing can go on afterwards.
std::vector<uint32_t> finished_words(const BitWriter &writer) {
    std::vector<uint32_t> words = writer.words;
    if (writer.pending_bits > 0) words.push_back(writer.pending);
    return words;
}

void build_huffman_encode_table(const HuffmanCodeSpec &definition, HuffmanEncodeTable &table) {
    // Symbols the definition doesn't list keep length 0, which put_symbol takes as having no
    // codeword.
    for (HuffmanCode &c : table.codes) c = {0, 0};
    uint32_t codeword = 0;
    int i = 0;
    // Codewords of one length are consecutive, and moving to the next length appends a zero bit.
    // With no codes of length 1, two of length 2 and one of length 3, they are 00, 01 and 100.
    for (int length = 1; length <= 16; ++length) {
        for (int k = 0; k < definition.counts[length - 1] && i < 256; ++k, ++i) {
            table.codes[definition.symbols[i]] = {static_cast<uint16_t>(codeword), static_cast<uint8_t>(length)};
            codeword += 1;
        }
        codeword <<= 1;
    }
}

const HuffmanEncodeTable &huffman_encode_table(int32_t table) {
    struct Tables {
        HuffmanEncodeTable t[3];
    };
    // Built once, on the first call; the references handed out stay valid afterwards. The number
    // indexes the array directly, so a current_table of -1 must be stopped before it gets here.
    static const Tables tables = [] {
        Tables built;
        for (int k = 0; k < 3; ++k) build_huffman_encode_table(kHuffmanCodeSpecs[k], built.t[k]);
        return built;
    }();
    return tables.t[table];
}

int32_t huffman_table_for(int32_t coding_mode, int32_t component) {
    return huffman_code_for(coding_mode, component);
}

bool put_symbol(BitWriter &writer, const HuffmanEncodeTable &table, uint8_t symbol) {
    const HuffmanCode c = table.codes[symbol];
    if (c.length == 0) return false;
    put_bits(writer, c.code, c.length);
    return true;
}

bool value_band_symbol(int32_t coding_mode, int32_t value, BandSymbol &symbol) {
    return (coding_mode == 0 || coding_mode == 1) && value_symbol(kCodingAlphabets[coding_mode], value, symbol);
}

bool band_symbols(int32_t coding_mode, const int16_t *coefficients, int32_t count, bool end_of_band,
                  std::vector<BandSymbol> &symbols) {
    if (coding_mode != 0 && coding_mode != 1) return false;
    const CodingAlphabet &a = kCodingAlphabets[coding_mode];
    for (int32_t i = 0; i < count;) {
        if (coefficients[i] != 0) {
            BandSymbol symbol;
            // Symbols appended before the failing value stay in the vector, so callers drop it on
            // false.
            if (!value_symbol(a, coefficients[i], symbol)) return false;
            symbols.push_back(symbol);
            i += 1;
            continue;
        }
        int32_t run = 1;
        while (i + run < count && coefficients[i + run] == 0) ++run;
        i += run;
        // Only a run that reaches the end of the coefficients qualifies. A mode-1 band of nothing
        // but zeros then becomes this single symbol, while mode 0 spells its trailing run out.
        if (i == count && end_of_band && coding_mode == 1) {
            symbols.push_back({kMode1EndOfBand, 0, 0});
        } else {
            run_symbols(a, run, symbols);
        }
    }
    return true;
}

void put_band_symbols(BitWriter &writer, const HuffmanEncodeTable &table, const std::vector<BandSymbol> &symbols) {
    for (const BandSymbol &s : symbols) {
        put_symbol(writer, table, s.symbol);
        put_bits(writer, s.extra, s.extra_bits);
    }
}

bool write_band_coefficients(BitWriter &writer, int32_t coding_mode, int32_t component, const int16_t *coefficients,
                             int32_t count, bool end_of_band) {
    std::vector<BandSymbol> symbols;
    // All symbols are gathered before the first bit is written, which is what leaves the writer
    // untouched on failure.
    if (!band_symbols(coding_mode, coefficients, count, end_of_band, symbols)) return false;
    put_band_symbols(writer, huffman_encode_table(huffman_table_for(coding_mode, component)), symbols);
    return true;
}

void write_field_header(BitWriter &writer, const FieldHeaderFields &fields) {
    put_word(writer, DELIMITER_WORD);
    // The casts come before the shifts because a uint8_t would otherwise be promoted to signed
    // int. Marker 0xAB, field code 0x02 and value 0x0003 give 0xAB020003.
    put_word(writer, static_cast<uint32_t>(fields.marker) << 24 | static_cast<uint32_t>(fields.field_code) << 16 |
                         fields.header_value);
    for (const uint32_t w : fields.header_words) put_word(writer, w);
}

void write_band_header(BitWriter &writer, uint32_t band_code, uint32_t bin_width_q8) {
    pad_to_word(writer);
    put_bits(writer, band_code, 8);
    // The header takes 24 bits and no padding follows, so the first coded symbol starts in the low
    // 8 bits of the same word.
    put_bits(writer, bin_width_q8, 16);
}

int32_t band_code_mode(uint32_t band_code) {
    switch (band_code) {
        case BAND_CODE_MODE0:
        case BAND_CODE_MODE0_ALT:
            return 0;
        case BAND_CODE_MODE1:
        case BAND_CODE_MODE1_ALT:
            return 1;
        default:
            return -1;
    }
}

void FieldWriter::field_header(const FieldHeaderFields &fields) {
    write_field_header(out, fields);
    // Position 0 lets the next band go without a delimiter, and table -1 makes symbol() refuse
    // until a band begins.
    band_position = 0;
    current_table = -1;
}

bool FieldWriter::band(uint32_t band_code, uint32_t bin_width_q8, const int16_t *coefficients, int32_t count,
                       bool end_of_band) {
    const int32_t mode = band_code_mode(band_code);
    std::vector<BandSymbol> symbols;
    // Coding comes before band_header, which writes words and advances band_position. A negative
    // mode leaves the symbols empty, and only the header is written.
    if (mode >= 0 && !band_symbols(mode, coefficients, count, end_of_band, symbols)) return false;
    band_header(band_code, bin_width_q8);
    if (current_table >= 0) put_band_symbols(out, huffman_encode_table(current_table), symbols);
    return true;
}

void FieldWriter::band_header(uint32_t band_code, uint32_t bin_width_q8) {
    if (band_position > 0) put_word(out, DELIMITER_WORD);
    write_band_header(out, band_code, bin_width_q8);
    const int32_t component = band_position < kBandCount ? DECODE_ORDER[band_position] % 3 : 0;
    const int32_t mode = band_code_mode(band_code);
    current_table = mode < 0 ? -1 : huffman_table_for(mode, component);
    // Advanced last, since the delimiter and the component above both depend on this band's own
    // position.
    band_position += 1;
}

bool FieldWriter::symbol(uint8_t s) {
    return current_table >= 0 && put_symbol(out, huffman_encode_table(current_table), s);
}

}  // namespace morvel
