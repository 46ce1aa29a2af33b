/*
 * morvel: decoder of wavelet-coded video fields, readers of the recording
 * files' records, G.711 mu-law audio, byte order and encoder rate control.
 *
 * This is the library's exported interface. On 32-bit Windows the module
 * exports the stdcall functions under their decorated names (_name@N) and the
 * cdecl ones under their plain names; elsewhere every export has its plain
 * name and the platform's only calling convention. Every argument and every
 * result is 32 bits wide. The records below are byte layouts that callers
 * read by offset; their sizes and offsets are checked at compile time.
 */
#ifndef MORVEL_H
#define MORVEL_H

#include <stdint.h>

#if defined(_WIN32) && !defined(_WIN64) && (defined(__i386__) || defined(_M_IX86))
#define MORVEL_STDCALL __stdcall
#define MORVEL_CDECL __cdecl
#else
#define MORVEL_STDCALL
#define MORVEL_CDECL
#endif

/* Inside the library, MORVEL_EXPORT marks a definition that leaves the module.
 * The host may call with a stack aligned to 4 bytes only, so on 32-bit x86 every
 * export realigns its stack before it runs code that may keep SSE values there. */
#if defined(MORVEL_BUILDING)
#if defined(_WIN32)
#if defined(__i386__)
#define MORVEL_EXPORT __attribute__((force_align_arg_pointer))
#else
#define MORVEL_EXPORT
#endif
#else
#define MORVEL_EXPORT __attribute__((visibility("default")))
#endif
#else
#define MORVEL_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

#pragma pack(push, 1)

/* Input format record of a decode: a BITMAPINFOHEADER with the compression code
 * "KWL1" followed by 8 bytes (48 bytes, little-endian). */
typedef struct CompressedFormatHeader {
    uint32_t biSize;          /* 48 */
    int32_t biWidth;
    int32_t biHeight;
    uint16_t biPlanes;        /* 1 */
    uint16_t biBitCount;      /* 24 */
    uint32_t biCompression;   /* "KWL1", first character in the lowest byte */
    uint32_t biSizeImage;     /* compressed size in bytes */
    int32_t biXPelsPerMeter;
    int32_t biYPelsPerMeter;
    uint32_t biClrUsed;
    uint32_t biClrImportant;
    uint32_t extra_word;      /* 4, not interpreted */
    uint16_t extra_half_a;    /* 32, not interpreted */
    uint16_t extra_half_b;    /* 0, not interpreted */
} CompressedFormatHeader;

/* Stream header of a recording file, as read_wavelet_header fills it. */
typedef struct WaveletHeaderInfo {
    uint8_t marker_is_a;      /* 1 when the marker byte is 'A' */
    uint8_t reserved_1[3];    /* not written */
    uint32_t value_a;         /* 16-bit value widened with zeros */
    uint16_t value_b;
    uint8_t reserved_10[2];   /* not written */
    uint32_t value_c;
    uint32_t value_d;
} WaveletHeaderInfo;

/* Block header of a recording file, as read_block_info fills it. */
typedef struct BlockInfo {
    uint32_t word_0;
    uint32_t word_1;
    uint32_t word_2;
    uint32_t mask_1;
    uint32_t mask_2;
    uint32_t mask_5;
    uint32_t form_code;
    uint8_t state_bits;
    uint8_t number_a;
    uint8_t number_b;
    uint8_t flag;
    uint32_t mask_3;          /* not written in forms 0, 1 and 2 */
    uint32_t mask_4;
    uint32_t mask_6;
    uint32_t mask_7;
} BlockInfo;

/* One 32-byte block summary, as read_mini_header reports it for one channel. */
typedef struct MiniHeaderInfo {
    uint32_t word_0;
    uint32_t word_1;
    uint32_t word_2;
    uint32_t word_3;
    uint8_t in_mask_1;
    uint8_t mask_flags;       /* 0x01 mask_2, 0x04 mask_3, 0x02 mask_4, 0x08 mask_5 */
    uint8_t top_bits;         /* not written in form 2 */
    uint8_t reserved_19;      /* not written */
} MiniHeaderInfo;

/* One index record, as read_midi_header converts it. */
typedef struct MidiHeaderInfo {
    int32_t start;
    uint32_t first_field;
    uint32_t code;
    int32_t end;
    uint32_t last_field;
} MidiHeaderInfo;

/* The position range of one field, as get_mini_header expands it. */
typedef struct FieldSpan {
    uint32_t reserved_0;      /* not written */
    int32_t start;
    int32_t end;
    uint32_t field_number;
    uint8_t reserved_16;      /* not written */
    uint8_t code;
    uint8_t zero;             /* written as 0 */
    uint8_t last;             /* 1 for the last field of its index record */
} FieldSpan;

/* Parameters of bw_init. */
typedef struct RateInitParams {
    uint16_t width;
    uint16_t height;
    float target_rate;        /* per luma pixel */
    int32_t rate_table;       /* 1, 2, anything else selects table 3 */
    int32_t change_hold;
    int32_t no_adapt;
} RateInitParams;

#define MORVEL_BAND_COUNT 42

/* Band statistics of the picture last encoded, the input of bw_compute. */
typedef struct BandStatistics {
    uint16_t stats[MORVEL_BAND_COUNT];
    uint8_t reserved_84[432];  /* not read */
    float measured_rate;
} BandStatistics;

/* Bin widths for the next picture, the output of bw_compute. */
typedef struct BinWidthResult {
    uint16_t bin_width[MORVEL_BAND_COUNT];     /* width x 256, rounded; 0 drops the band */
    uint16_t inv_bin_width[MORVEL_BAND_COUNT]; /* 1024 / width, rounded */
    uint16_t zero_168;                         /* written as 0 */
    uint16_t reserved_170;                     /* not written */
    int32_t change_flag;                       /* written as 1 when a hold change fires */
} BinWidthResult;

#pragma pack(pop)

/* Picture decoding. */
MORVEL_EXPORT int32_t MORVEL_CDECL convert(const uint32_t *data, void *bits, uint32_t size, uint32_t type);
MORVEL_EXPORT int32_t MORVEL_STDCALL convertvb(const uint32_t *data, void *bits, uint32_t size, uint32_t type,
                                               uint32_t depth);
MORVEL_EXPORT int32_t MORVEL_CDECL abcde(void);

/* Byte order. */
MORVEL_EXPORT uint32_t MORVEL_STDCALL swap_word(const void *source, void *destination, int32_t count);
MORVEL_EXPORT int32_t MORVEL_STDCALL copy_word(const void *source, void *destination, int32_t count);
MORVEL_EXPORT uint32_t MORVEL_STDCALL to_ppc(void *destination, uint32_t value, int32_t size);
MORVEL_EXPORT uint32_t MORVEL_STDCALL from_ppc(const void *source, int32_t size);

/* Recording-file records. */
MORVEL_EXPORT int32_t MORVEL_STDCALL read_wavelet_header(const uint8_t *header, WaveletHeaderInfo *info);
MORVEL_EXPORT int32_t MORVEL_STDCALL read_block_info(const uint8_t *header, BlockInfo *info);
MORVEL_EXPORT int32_t MORVEL_STDCALL get_field_offsets(const uint8_t *header, uint32_t *offset_low, uint8_t *field_code,
                                                       uint32_t *offset_high, uint8_t *flag_byte);
MORVEL_EXPORT int32_t MORVEL_STDCALL read_mini_header(const uint8_t *records, MiniHeaderInfo *info, int32_t count,
                                                      uint32_t channel);
MORVEL_EXPORT int32_t MORVEL_STDCALL read_midi_header(const uint8_t *records, MidiHeaderInfo *info, int32_t count,
                                                      uint32_t *highest_field);
MORVEL_EXPORT int32_t MORVEL_STDCALL get_mini_header(const MidiHeaderInfo *records, FieldSpan *spans, int32_t count,
                                                     uint32_t *written, uint32_t last_index);

/* G.711 mu-law audio. */
MORVEL_EXPORT int32_t MORVEL_STDCALL g711_ulaw2linear(const uint8_t *codes, int16_t *samples, int32_t count);
MORVEL_EXPORT int32_t MORVEL_STDCALL g711_ulaw2linear_swap_word(const uint8_t *codes, int16_t *samples,
                                                                int32_t groups);
MORVEL_EXPORT int32_t MORVEL_STDCALL g711_linear2ulaw_swap_word(uint8_t *codes, const int16_t *samples,
                                                                int32_t groups);

/* Encoder rate control. */
MORVEL_EXPORT int32_t MORVEL_CDECL bw_config(void);
MORVEL_EXPORT int32_t MORVEL_CDECL bw_init(const RateInitParams *params);
MORVEL_EXPORT int32_t MORVEL_CDECL bw_compute(const BandStatistics *in, BinWidthResult *out);

#ifdef __cplusplus
}
#endif

/* Byte layouts: the host reads these records by offset. */
#ifdef __cplusplus
#include <cstddef>
#define MORVEL_LAYOUT_CHECK(cond) static_assert(cond, #cond)
#else
#include <stddef.h>
#define MORVEL_LAYOUT_CHECK(cond) _Static_assert(cond, #cond)
#endif

MORVEL_LAYOUT_CHECK(sizeof(CompressedFormatHeader) == 48);
MORVEL_LAYOUT_CHECK(offsetof(CompressedFormatHeader, biCompression) == 16);
MORVEL_LAYOUT_CHECK(offsetof(CompressedFormatHeader, biSizeImage) == 20);
MORVEL_LAYOUT_CHECK(offsetof(CompressedFormatHeader, extra_word) == 40);
MORVEL_LAYOUT_CHECK(offsetof(CompressedFormatHeader, extra_half_a) == 44);
MORVEL_LAYOUT_CHECK(offsetof(CompressedFormatHeader, extra_half_b) == 46);

MORVEL_LAYOUT_CHECK(sizeof(WaveletHeaderInfo) == 20);
MORVEL_LAYOUT_CHECK(offsetof(WaveletHeaderInfo, value_a) == 4);
MORVEL_LAYOUT_CHECK(offsetof(WaveletHeaderInfo, value_b) == 8);
MORVEL_LAYOUT_CHECK(offsetof(WaveletHeaderInfo, value_c) == 12);
MORVEL_LAYOUT_CHECK(offsetof(WaveletHeaderInfo, value_d) == 16);

MORVEL_LAYOUT_CHECK(sizeof(BlockInfo) == 48);
MORVEL_LAYOUT_CHECK(offsetof(BlockInfo, mask_1) == 12);
MORVEL_LAYOUT_CHECK(offsetof(BlockInfo, mask_2) == 16);
MORVEL_LAYOUT_CHECK(offsetof(BlockInfo, mask_5) == 20);
MORVEL_LAYOUT_CHECK(offsetof(BlockInfo, form_code) == 24);
MORVEL_LAYOUT_CHECK(offsetof(BlockInfo, state_bits) == 28);
MORVEL_LAYOUT_CHECK(offsetof(BlockInfo, number_a) == 29);
MORVEL_LAYOUT_CHECK(offsetof(BlockInfo, number_b) == 30);
MORVEL_LAYOUT_CHECK(offsetof(BlockInfo, flag) == 31);
MORVEL_LAYOUT_CHECK(offsetof(BlockInfo, mask_3) == 32);
MORVEL_LAYOUT_CHECK(offsetof(BlockInfo, mask_4) == 36);
MORVEL_LAYOUT_CHECK(offsetof(BlockInfo, mask_6) == 40);
MORVEL_LAYOUT_CHECK(offsetof(BlockInfo, mask_7) == 44);

MORVEL_LAYOUT_CHECK(sizeof(MiniHeaderInfo) == 20);
MORVEL_LAYOUT_CHECK(offsetof(MiniHeaderInfo, word_3) == 12);
MORVEL_LAYOUT_CHECK(offsetof(MiniHeaderInfo, in_mask_1) == 16);
MORVEL_LAYOUT_CHECK(offsetof(MiniHeaderInfo, mask_flags) == 17);
MORVEL_LAYOUT_CHECK(offsetof(MiniHeaderInfo, top_bits) == 18);

MORVEL_LAYOUT_CHECK(sizeof(MidiHeaderInfo) == 20);
MORVEL_LAYOUT_CHECK(offsetof(MidiHeaderInfo, first_field) == 4);
MORVEL_LAYOUT_CHECK(offsetof(MidiHeaderInfo, code) == 8);
MORVEL_LAYOUT_CHECK(offsetof(MidiHeaderInfo, end) == 12);
MORVEL_LAYOUT_CHECK(offsetof(MidiHeaderInfo, last_field) == 16);

MORVEL_LAYOUT_CHECK(sizeof(FieldSpan) == 20);
MORVEL_LAYOUT_CHECK(offsetof(FieldSpan, start) == 4);
MORVEL_LAYOUT_CHECK(offsetof(FieldSpan, end) == 8);
MORVEL_LAYOUT_CHECK(offsetof(FieldSpan, field_number) == 12);
MORVEL_LAYOUT_CHECK(offsetof(FieldSpan, code) == 17);
MORVEL_LAYOUT_CHECK(offsetof(FieldSpan, zero) == 18);
MORVEL_LAYOUT_CHECK(offsetof(FieldSpan, last) == 19);

MORVEL_LAYOUT_CHECK(sizeof(RateInitParams) == 20);
MORVEL_LAYOUT_CHECK(offsetof(RateInitParams, height) == 2);
MORVEL_LAYOUT_CHECK(offsetof(RateInitParams, target_rate) == 4);
MORVEL_LAYOUT_CHECK(offsetof(RateInitParams, rate_table) == 8);
MORVEL_LAYOUT_CHECK(offsetof(RateInitParams, change_hold) == 12);
MORVEL_LAYOUT_CHECK(offsetof(RateInitParams, no_adapt) == 16);

MORVEL_LAYOUT_CHECK(sizeof(BandStatistics) == 520);
MORVEL_LAYOUT_CHECK(offsetof(BandStatistics, measured_rate) == 516);

MORVEL_LAYOUT_CHECK(sizeof(BinWidthResult) == 176);
MORVEL_LAYOUT_CHECK(offsetof(BinWidthResult, inv_bin_width) == 84);
MORVEL_LAYOUT_CHECK(offsetof(BinWidthResult, zero_168) == 168);
MORVEL_LAYOUT_CHECK(offsetof(BinWidthResult, change_flag) == 172);

#undef MORVEL_LAYOUT_CHECK

#endif /* MORVEL_H */
