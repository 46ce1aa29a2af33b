// The 32-byte block summaries, read for one channel: its bit in each channel
// mask, with the summary's words.
#include <array>

#include "morvel.h"
#include "recording/byte_order.h"
#include "recording/header_form.h"

namespace morvel {
namespace {

// Entry n is the bit of channel n, in the 16-bit masks of forms 0, 1 and 3
// and the 32-bit masks of form 2.
constexpr std::array<uint16_t, 16> ChannelBits16 = [] {
    std::array<uint16_t, 16> bits{};
    for (unsigned n = 0; n < bits.size(); ++n) bits[n] = static_cast<uint16_t>(1u << n);
    return bits;
}();

constexpr std::array<uint32_t, 32> ChannelBits32 = [] {
    std::array<uint32_t, 32> bits{};
    for (unsigned n = 0; n < bits.size(); ++n) bits[n] = 1u << n;
    return bits;
}();

constexpr int MINI_HEADER_SIZE = 32;

// A channel beyond its form's table is in no mask: its bit is none at all.
uint32_t channel_bit(HeaderForm form, uint8_t channel) {
    if (form == HeaderForm::form_2) return channel < ChannelBits32.size() ? ChannelBits32[channel] : 0;
    return channel < ChannelBits16.size() ? ChannelBits16[channel] : 0;
}

uint8_t in_mask(uint32_t mask, uint32_t bit, uint8_t flag) { return (mask & bit) != 0 ? flag : 0; }

void read_mini_header_record(HeaderForm form, const uint8_t *record, uint32_t bit, MiniHeaderInfo *info) {
    info->word_0 = load_be32(record);
    info->word_1 = load_be32(record + 4);
    info->word_2 = load_be32(record + 8);
    if (form == HeaderForm::form_2) {
        info->word_3 = load_be32(record + 14);
        info->in_mask_1 = in_mask(load_be32(record + 20), bit, 1);
        info->mask_flags = in_mask(load_be32(record + 24), bit, 0x01) | in_mask(load_be32(record + 28), bit, 0x08);
        return;  // form 2 has no top bits, and top_bits keeps the host's byte
    }
    info->word_3 = form == HeaderForm::form_0 ? load_be16(record + 16) : load_be32(record + 14);
    info->in_mask_1 = in_mask(load_be16(record + 18), bit, 1);
    // mask_3 and mask_4 take the flags in the reverse of their order.
    info->mask_flags = in_mask(load_be16(record + 20), bit, 0x01) | in_mask(load_be16(record + 22), bit, 0x04) |
                       in_mask(load_be16(record + 24), bit, 0x02) | in_mask(load_be16(record + 26), bit, 0x08);
    info->top_bits = form == HeaderForm::form_3 ? 0 : static_cast<uint8_t>(record[28] & 0xC0);
}

}  // namespace
}  // namespace morvel

extern "C" {

// Every record is read in the form that the first one's version byte gives;
// the form-4 marker plays no part here.
MORVEL_EXPORT int32_t MORVEL_STDCALL read_mini_header(const uint8_t *records, MiniHeaderInfo *info, int32_t count,
                                                      uint32_t channel) {
    using namespace morvel;
    if (count <= 0) return 0;
    const HeaderForm form = header_form_of_version(records[VERSION_OFFSET]);
    const uint32_t bit = channel_bit(form, static_cast<uint8_t>(channel));
    for (int32_t r = 0; r < count; ++r)
        read_mini_header_record(form, records + static_cast<size_t>(r) * MINI_HEADER_SIZE, bit, info + r);
    return 0;
}

}  // extern "C"
