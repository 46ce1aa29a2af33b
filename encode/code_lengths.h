// What each symbol of a band costs in bits, by code table: the values, the
// cheapest coding of a zero run, and of the run that ends a band. The band
// coder writes the runs these costs describe; the rate-distortion decisions
// weigh them.
#pragma once

#include <cstdint>
#include <limits>
#include <vector>

#include "encode/field_writer.h"
#include "format/huffman_codes.h"

namespace morvel::encode {

inline constexpr int32_t kNoCoding = std::numeric_limits<int32_t>::max() / 4;

// A symbol's codeword, then its extra bits.
inline void put_band_symbol(BitWriter &writer, const HuffmanEncodeTable &table, const BandSymbol &s) {
    const HuffmanCode c = table.codes[s.symbol];
    put_bits(writer, c.code, c.length);
    put_bits(writer, s.extra, s.extra_bits);
}

// The coding mode of a code table: 0 for table 0, 1 for tables 1 and 2.
constexpr int table_mode(int table) {
    return coding_mode_of_code(table);
}

// A symbol's codeword and extra bits as one string of bits (length 0 where
// there is none, or more than 32 bits).
struct PackedCode {
    uint32_t bits = 0;
    uint8_t length = 0;
};

// The cheapest way to code each run length as a sequence of run symbols of
// one coding mode and table: a run that one symbol cannot code, or codes
// dearly, goes into short runs and one escape.
class RunCoster {
  public:
    RunCoster(int mode, const HuffmanEncodeTable &table);

    // The longest run one symbol codes without wrapping past 65535.
    int32_t longest() const { return longest_; }
    int32_t short_runs() const { return alphabet_.longest_short_run; }

    // Bits of the cheapest exact coding of r zeros; longer runs than one
    // symbol codes go in whole longest pieces first.
    int32_t cost(int32_t r) const {
        if (r <= longest_) return cost_[r];
        int32_t bits = 0;
        for (; r > longest_; r -= longest_) bits += longest_cost_;
        return bits + cost_[r];
    }
    // Bits of the run of r >= 1 zeros that ends a band: a last short run may
    // pass the end (it fills to the end), and in mode 1, with end_of_band,
    // the end-of-band symbol may stand for the whole run.
    int32_t trailing_cost(int32_t r, bool end_of_band) const;
    // The short run (0 for none) that ends the cheapest coding of a band's
    // last run of r zeros without the end-of-band symbol.
    int32_t trailing_short_run(int32_t r) const;
    bool end_of_band_pays(int32_t r) const;

    // The cheapest coding of r zeros, or the one symbol of a run of r (at
    // most longest()), appended as symbols or written.
    void append(int32_t r, std::vector<BandSymbol> &out) const;
    void append_single(int32_t r, std::vector<BandSymbol> &out) const { out.push_back(single_symbol(r)); }
    void put(BitWriter &writer, int32_t r) const;
    void put_single(BitWriter &writer, int32_t r) const { put_band_symbol(writer, table_, single_symbol(r)); }
    BandSymbol single_symbol(int32_t r) const;
    // cost(r) for 0 <= r <= longest(), indexed by r.
    const int32_t *costs() const { return cost_.data(); }
    // The first piece of the cheapest coding of 1 <= r <= longest() zeros.
    int32_t piece(int32_t r) const { return piece_[r]; }
    int32_t single_cost(int32_t r) const;
    // The cheapest coding of r zeros as one string, indexed by r from 0 to
    // kPackedRuns (length 0 for 0, and where it takes more than 32 bits).
    static constexpr int32_t kPackedRuns = 1024;
    const PackedCode *packed_runs() const { return packed_.data(); }

  private:
    const CodingAlphabet &alphabet_;
    const HuffmanEncodeTable &table_;
    int32_t longest_ = 0;
    int32_t longest_cost_ = 0;
    int32_t end_of_band_bits_ = kNoCoding;
    std::vector<int32_t> cost_;
    std::vector<int32_t> piece_;  // the first piece of the cheapest coding
    std::vector<PackedCode> packed_;
};

const RunCoster &run_coster(int table);

// Bits of the value v (nonzero) in the table, kNoCoding where its mode
// cannot carry it.
int32_t escape_value_bits(int table, int32_t magnitude);
// Values up to this magnitude are looked up.
inline constexpr int32_t kTabulatedValues = 2300;
const int32_t *value_bits_table(int table);  // indexed by v + kTabulatedValues
// The bits a value v saves by one step toward zero (from 1: less than
// -kNoCoding / 2, for 0 costs kNoCoding), indexed by v + kTabulatedValues (0
// for 0).
const int32_t *step_savings_table(int table);
// Each tabulated value's symbol and extra bits, indexed by v +
// kTabulatedValues (length 0 for 0 and where the mode cannot carry v).
const PackedCode *packed_values(int table);
inline int32_t value_bits(int table, int32_t v) {
    if (v >= -kTabulatedValues && v <= kTabulatedValues) return value_bits_table(table)[v + kTabulatedValues];
    return escape_value_bits(table, v < 0 ? -v : v);
}

}  // namespace morvel::encode
