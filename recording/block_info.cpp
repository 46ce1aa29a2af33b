// The block header of a recording file, read into a BlockInfo in whichever of
// the five forms it is laid out.
#include "morvel.h"
#include "recording/byte_order.h"
#include "recording/header_form.h"

namespace morvel {
namespace {

uint8_t bit(uint8_t byte, int n) { return static_cast<uint8_t>((byte >> n) & 1); }

// Forms 0 and 1 differ only in bytes that read_block_info does not read.
void read_block_form_0_or_1(const uint8_t *header, BlockInfo *info) {
    info->mask_1 = load_be16(header + 18);
    info->mask_2 = load_be16(header + 20);
    info->mask_5 = load_be16(header + 26);
    info->form_code = 0;
    info->state_bits = static_cast<uint8_t>(header[285] >> 6);
    info->number_a = static_cast<uint8_t>(header[285] & 0x1F);
    info->number_b = static_cast<uint8_t>(header[286] >> 3);
    info->flag = bit(header[286], 2);
}

void read_block_form_2(const uint8_t *header, BlockInfo *info) {
    info->mask_1 = load_be32(header + 20);
    info->mask_2 = load_be32(header + 24);
    info->mask_5 = load_be32(header + 28);
    info->form_code = 2;
    info->state_bits = bit(header[18], 7);
    info->number_a = header[34];
    info->number_b = header[35];
    info->flag = bit(header[18], 4);
}

void read_block_form_3(const uint8_t *header, BlockInfo *info) {
    info->mask_1 = load_be16(header + 18);
    info->mask_2 = load_be16(header + 20);
    info->mask_5 = load_be16(header + 26);
    info->form_code = 0;
    info->state_bits = 0;
    info->number_a = 0;
    info->number_b = 0;
    info->flag = bit(header[34], 7);
    info->mask_3 = load_be16(header + 22);
    info->mask_4 = load_be16(header + 24);
    info->mask_6 = load_be16(header + 28);
    info->mask_7 = load_be16(header + 30);
}

// Form 4 keeps one byte per mask, and none for masks 4, 6 and 7.
void read_block_form_4(const uint8_t *header, BlockInfo *info) {
    info->mask_1 = header[27];
    info->mask_2 = header[28];
    info->mask_5 = header[29];
    info->form_code = 0;
    info->state_bits = bit(header[26], 7);
    info->number_a = header[410];
    info->number_b = header[411];
    info->flag = bit(header[26], 5);
    info->mask_3 = header[30];
    info->mask_4 = 0;
    info->mask_6 = 0;
    info->mask_7 = 0;
}

}  // namespace
}  // namespace morvel

extern "C" {

// Bytes 32 to 47 of the record stay the host's in forms 0, 1 and 2.
MORVEL_EXPORT int32_t MORVEL_STDCALL read_block_info(const uint8_t *header, BlockInfo *info) {
    using namespace morvel;
    info->word_0 = load_be32(header);
    info->word_1 = load_be32(header + 4);
    info->word_2 = load_be32(header + 8);
    switch (header_form(header)) {
        case HeaderForm::form_0:
        case HeaderForm::form_1: read_block_form_0_or_1(header, info); break;
        case HeaderForm::form_2: read_block_form_2(header, info); break;
        case HeaderForm::form_3: read_block_form_3(header, info); break;
        case HeaderForm::form_4: read_block_form_4(header, info); break;
    }
    return 0;
}

}  // extern "C"
