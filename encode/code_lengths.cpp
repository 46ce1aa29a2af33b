// Code lengths of values and zero runs in each code table.
#include "encode/code_lengths.h"

#include <algorithm>
#include <array>

namespace morvel::encode {

// Fills cost_ from the shortest run up, so that each run can build on the cheapest codings already
// found for shorter ones. The object keeps a reference to the table, which must outlive it.
RunCoster::RunCoster(int mode, const HuffmanEncodeTable &table) : alphabet_(kCodingAlphabets[mode]), table_(table) {
    longest_ = std::min(kLongestRun, alphabet_.run_escapes[alphabet_.run_escape_count - 1].largest);
    cost_.assign(longest_ + 1, kNoCoding);
    piece_.assign(longest_ + 1, 0);
    cost_[0] = 0;
    for (int32_t r = 1; r <= longest_; ++r) {
        int32_t best = single_cost(r), piece = r;
        // Splitting off a short run s leaves r - s zeros, whose cost is final. If one symbol for 5
        // zeros takes 12 bits, a short run of 2 takes 4 and cost_[3] is 5, then cost_[5] becomes 9
        // and piece_[5] 2. On a tie the single symbol stays.
        for (int32_t s = 1; s <= std::min(short_runs(), r - 1); ++s) {
            const int32_t c = single_cost(s) + cost_[r - s];
            if (c < best) best = c, piece = s;
        }
        cost_[r] = best;
        piece_[r] = piece;
    }
    longest_cost_ = single_cost(longest_);
    // In mode 0 the field keeps kNoCoding, so the minimum in trailing_cost does not pick a symbol
    // that mode lacks.
    if (mode == 1) end_of_band_bits_ = table.codes[kMode1EndOfBand].length;
    packed_.assign(kPackedRuns + 1, PackedCode{});
    for (int32_t r = 1; r <= std::min(kPackedRuns, longest_); ++r) {
        uint64_t bits = 0;
        int32_t length = 0;
        // Follows the pieces in the order in which put writes them, the first ending up in the
        // highest bits.
        for (int32_t left = r; left > 0; left -= piece_[left]) {
            const BandSymbol s = single_symbol(piece_[left]);
            const HuffmanCode c = table.codes[s.symbol];
            bits = (bits << c.length | c.code) << s.extra_bits | s.extra;
            length += c.length + s.extra_bits;
        }
        // Longer strings keep length 0; bits may have lost its top by then, which does not matter
        // as it is dropped.
        if (length <= 32) packed_[r] = {static_cast<uint32_t>(bits), static_cast<uint8_t>(length)};
    }
}

// The last short run may be longer than what is left: for r = 3, a short run of 8 costs its own
// symbol alone, as max(0, r - s) leaves nothing before it. On a tie the exact coding wins, giving
// 0.
int32_t RunCoster::trailing_short_run(int32_t r) const {
    int32_t best = cost(r), best_short = 0;
    for (int32_t s = 1; s <= short_runs(); ++s) {
        const int32_t c = single_cost(s) + cost(std::max(0, r - s));
        if (c < best) best = c, best_short = s;
    }
    return best_short;
}

bool RunCoster::end_of_band_pays(int32_t r) const {
    const int32_t s = trailing_short_run(r);
    const int32_t plain = s > 0 ? single_cost(s) + cost(std::max(0, r - s)) : cost(r);
    // Strictly less, so a tie keeps the plain runs.
    return end_of_band_bits_ < plain;
}

int32_t RunCoster::trailing_cost(int32_t r, bool end_of_band) const {
    const int32_t s = trailing_short_run(r);
    const int32_t plain = s > 0 ? single_cost(s) + cost(std::max(0, r - s)) : cost(r);
    return end_of_band ? std::min(plain, end_of_band_bits_) : plain;
}

// Takes the same pieces that cost adds up, so the symbols' bits match the cost; put must stay in
// step with it.
void RunCoster::append(int32_t r, std::vector<BandSymbol> &out) const {
    for (; r > longest_; r -= longest_) append_single(longest_, out);
    while (r > 0) {
        append_single(piece_[r], out);
        r -= piece_[r];
    }
}

void RunCoster::put(BitWriter &writer, int32_t r) const {
    for (; r > longest_; r -= longest_) put_single(writer, longest_);
    while (r > 0) {
        put_single(writer, piece_[r]);
        r -= piece_[r];
    }
}

BandSymbol RunCoster::single_symbol(int32_t r) const {
    if (r <= short_runs()) return {static_cast<uint8_t>(alphabet_.run_offset + r), 0, 0};
    int32_t first = short_runs() + 1;
    for (int32_t k = 0; k < alphabet_.run_escape_count; ++k) {
        const EscapeClass &c = alphabet_.run_escapes[k];
        // The classes must be in rising order of largest. With short runs up to 20 and a first
        // class up to 84, a run of 30 carries 30 - 21 = 9 as its extra bits.
        if (r <= c.largest) return {c.symbol, c.extra_bits, static_cast<uint16_t>(r - first)};
        first = c.largest + 1;
    }
    return {0, 0, 0};
}

int32_t RunCoster::single_cost(int32_t r) const {
    if (r <= short_runs()) return table_.codes[alphabet_.run_offset + r].length;
    for (int32_t k = 0; k < alphabet_.run_escape_count; ++k) {
        const EscapeClass &c = alphabet_.run_escapes[k];
        if (r <= c.largest) return table_.codes[c.symbol].length + c.extra_bits;
    }
    // A quarter of the int32_t range, so adding a real cost to it does not overflow.
    return kNoCoding;
}

const RunCoster &run_coster(int table) {
    static const RunCoster costers[3] = {RunCoster(0, huffman_encode_table(0)), RunCoster(1, huffman_encode_table(1)),
                                         RunCoster(1, huffman_encode_table(2))};
    return costers[table];
}

// Only the magnitude matters, since the sign does not change the length. Direct values are not
// checked for here; the caller must sort them out first.
int32_t escape_value_bits(int table, int32_t magnitude) {
    const CodingAlphabet &a = kCodingAlphabets[table_mode(table)];
    const HuffmanEncodeTable &codes = huffman_encode_table(table);
    for (int32_t k = 0; k < a.value_escape_count; ++k) {
        const EscapeClass &c = a.value_escapes[k];
        if (magnitude <= c.largest) return codes.codes[c.symbol].length + c.extra_bits;
    }
    return kNoCoding;
}

namespace {

constexpr int32_t kTabulated = kTabulatedValues;

struct ValueTable {
    std::array<int32_t, 2 * kTabulated + 1> bits;
    std::array<int32_t, 2 * kTabulated + 1> step_savings;
    std::array<PackedCode, 2 * kTabulated + 1> packed;
};

ValueTable make_value_table(int table) {
    ValueTable t{};
    const CodingAlphabet &a = kCodingAlphabets[table_mode(table)];
    const HuffmanEncodeTable &codes = huffman_encode_table(table);
    for (int32_t v = -kTabulated; v <= kTabulated; ++v) {
        const int32_t m = v < 0 ? -v : v;
        int32_t bits = kNoCoding;
        // Zero keeps kNoCoding, since zeros are coded as runs and not as values.
        if (m != 0)
            bits = m <= a.largest_direct_value ? codes.codes[v + a.value_offset].length : escape_value_bits(table, m);
        t.bits[v + kTabulated] = bits;
        BandSymbol s;
        if (m != 0 && value_band_symbol(table_mode(table), v, s)) {
            const HuffmanCode c = codes.codes[s.symbol];
            t.packed[v + kTabulated] = {static_cast<uint32_t>(c.code) << s.extra_bits | s.extra,
                                        static_cast<uint8_t>(c.length + s.extra_bits)};
        }
    }
    // A second pass, because a negative value's neighbour toward zero is filled after it in the
    // first. With 9 bits for -3 and 7 for -2, the saving of -3 is 2.
    for (int32_t v = -kTabulated; v <= kTabulated; ++v) {
        const int32_t toward_zero = v < 0 ? v + 1 : v - 1;
        t.step_savings[v + kTabulated] = v == 0 ? 0 : t.bits[v + kTabulated] - t.bits[toward_zero + kTabulated];
    }
    return t;
}

// All three tables are built on the first call and last as long as the program, so the pointers
// handed out below stay valid.
const ValueTable &value_table(int table) {
    static const ValueTable tables[3] = {make_value_table(0), make_value_table(1), make_value_table(2)};
    return tables[table];
}

}  // namespace

const int32_t *value_bits_table(int table) {
    return value_table(table).bits.data();
}

const int32_t *step_savings_table(int table) {
    return value_table(table).step_savings.data();
}

const PackedCode *packed_values(int table) {
    return value_table(table).packed.data();
}

}  // namespace morvel::encode
