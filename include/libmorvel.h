/*
 * libmorvel: the C interface of the morvel library for native programs.
 *
 * A decoder handle decodes compressed fields (the words of one picture, in
 * the machine's order or most significant byte first) into the caller's
 * pixel buffer, at any row stride, top-down or bottom-up, and says exactly
 * what happened: a status, for each field where and why its reading stopped,
 * and a warning when a band's data was cut short; or into the Y, U and V
 * planes of its own samples. An encoder handle turns RGB pictures, or such
 * planes, into words, at a quality or a target rate. Handles are independent:
 * two threads with two handles never meet. Every function checks the
 * pointers, sizes and strides it is given and answers a status instead of
 * reading or writing outside the caller's buffers.
 *
 * The 19 functions of morvel.h (the Windows DLL's interface: record readers,
 * mu-law audio, byte order, rate control) belong to the same library.
 *
 *   morvel_decoder *decoder = morvel_decoder_create();
 *   morvel_decode_params params;
 *   morvel_decode_params_init(&params);        // type 0, 24 bits, top-down, words MSB first
 *   morvel_outcome outcome;
 *   morvel_decode(decoder, file_bytes, file_size, &params, pixels, pixels_size, &outcome);
 *   if (outcome.status != MORVEL_OK) { char text[256]; morvel_outcome_text(&outcome, text, sizeof text); }
 *   morvel_decoder_destroy(decoder);
 */
#ifndef LIBMORVEL_H
#define LIBMORVEL_H

#include <stddef.h>
#include <stdint.h>

/* The version of this header; morvel_version() gives the library's. */
#define MORVEL_VERSION_MAJOR 0
#define MORVEL_VERSION_MINOR 1
#define MORVEL_VERSION_PATCH 0
#define MORVEL_VERSION (MORVEL_VERSION_MAJOR * 10000 + MORVEL_VERSION_MINOR * 100 + MORVEL_VERSION_PATCH)

#if defined(MORVEL_BUILDING) && defined(__GNUC__) && !defined(_WIN32)
#define MORVEL_API __attribute__((visibility("default")))
#else
#define MORVEL_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The picture sizes the format carries: MORVEL_MIN_SIDE to MORVEL_MAX_WIDTH
 * pixels wide and MORVEL_MIN_SIDE to MORVEL_MAX_HEIGHT high. */
#define MORVEL_MIN_SIDE 6
#define MORVEL_MAX_WIDTH 800
#define MORVEL_MAX_HEIGHT 600

/* What a call did: one of the values below. 0 is complete success; the
 * positive values are decodes that did not get the whole picture; the
 * negative ones are calls refused for what they were given, before anything
 * was read or written. (Plain integers, as every choice below: a value from a
 * caller can then never be outside its type.) */
typedef int32_t morvel_status;
enum morvel_status_value {
    MORVEL_OK = 0,
    MORVEL_SECOND_FIELD_MISSING = 1, /* a full frame without words after its first field: written, its even rows
                                        repeat the odd rows */
    MORVEL_SECOND_FIELD_FAILED = 2,  /* a full frame whose second field could not be read: written as above */
    MORVEL_FIELD_FAILED = 3,         /* the (first) field could not be read: nothing written */
    MORVEL_ERROR_NULL_POINTER = -1,
    MORVEL_ERROR_BAD_ARGUMENT = -2,  /* a setting or choice outside its range */
    MORVEL_ERROR_BAD_SIZE = -3,      /* a picture size outside 6 to 800 by 6 to 600, or a type above 255 */
    MORVEL_ERROR_BAD_DEPTH = -4,     /* a depth other than 16, 24 or 32 */
    MORVEL_ERROR_BAD_STRIDE = -5,    /* a row stride shorter than a row of pixels */
    MORVEL_ERROR_BUFFER_TOO_SMALL = -6,
    MORVEL_ERROR_OUT_OF_MEMORY = -7,
    MORVEL_ERROR_TOO_LARGE = -8      /* compressed data of 4 GiB or more */
};

/* How the bytes of each 32-bit word are ordered. */
enum morvel_word_order {
    MORVEL_WORDS_MSB_FIRST = 0, /* most significant byte first: field files and recordings */
    MORVEL_WORDS_NATIVE = 1     /* the machine's own order, as convert() takes them */
};

/* What the encoder's choices serve. */
enum morvel_tune {
    MORVEL_TUNE_PERCEPTUAL = 0, /* the default: the picture as the eye and SSIM see it */
    MORVEL_TUNE_PSNR = 1        /* the least squared error: the best PSNR */
};

/* Where the buffer's first row lies in the picture. */
enum morvel_orientation {
    MORVEL_TOP_DOWN = 0,
    MORVEL_BOTTOM_UP = 1 /* as the DLL writes its bitmaps */
};

/* The version of the library that is running: MAJOR * 10000 + MINOR * 100 +
 * PATCH, and the same as "MAJOR.MINOR.PATCH". */
MORVEL_API uint32_t morvel_version(void);
MORVEL_API const char *morvel_version_string(void);

/* ---- Decoding ---- */

typedef struct morvel_decoder morvel_decoder;

typedef struct morvel_decode_params {
    /* The picture: its type (0 to 255, as convert() takes it: 0 is 720 x 576,
     * 1 360 x 288, ...), or an explicit width (6 to 800) and height (6 to
     * 600). Both 0 select the type's size. */
    uint32_t type;
    uint32_t width;
    uint32_t height;
    /* Bits per pixel: 16 (5-5-5, blue in the low bits, bit 15 keeps what the
     * buffer held), 24 (blue, green, red) or 32 (blue, green, red, 0). */
    uint32_t depth;
    int32_t word_order;   /* enum morvel_word_order */
    int32_t orientation;  /* enum morvel_orientation */
    /* Bytes from one row of the buffer to the next, at least width * depth /
     * 8; 0 selects the DLL's rows, width * depth / 8 rounded up to a multiple
     * of 4. Bytes beyond a row's pixels are never written. */
    size_t stride;
} morvel_decode_params;

/* Type 0, 24 bits, words most significant byte first, top-down, stride 0. */
MORVEL_API void morvel_decode_params_init(morvel_decode_params *params);

/* The picture that a decode with these params writes. */
typedef struct morvel_picture_layout {
    uint32_t width;
    uint32_t height;
    int32_t full_frame;  /* 1: two fields, the first holding rows 1, 3, 5, ... counted from the top */
    size_t stride;       /* the stride in use */
    size_t buffer_size;  /* the smallest buffer that holds the picture: stride * (height - 1) + its last row */
} morvel_picture_layout;

MORVEL_API morvel_status morvel_decode_layout(const morvel_decode_params *params, morvel_picture_layout *layout);

/* How the reading of one field ended. */
typedef struct morvel_field_outcome {
    /* 1: the field header and all 42 band headers were read; 0: the field
     * header was refused; 103 (missing delimiter), 106 (the words end before
     * the band header) or 108 (bad band code): the band header at
     * band_position stopped the field. */
    int32_t code;
    /* Position in the field (0 to 41) of the band header that failed; -1 for
     * the field header, or when none failed. */
    int32_t band_position;
    /* The first position whose band data ended before the band did: the
     * field's words (or the band's, at a delimiter) ran out inside it. The
     * format decodes such a band from filler bits without an error, so the
     * picture is damaged there. -1 when every band was whole. */
    int32_t truncated_band_position;
} morvel_field_outcome;

typedef struct morvel_outcome {
    morvel_status status;
    uint32_t width;
    uint32_t height;
    int32_t full_frame;
    int32_t fields_read;               /* fields whose reading was attempted: 0, 1 or 2 */
    morvel_field_outcome fields[2];
    int32_t bitmap_written;            /* 1 when the picture was written into the buffer */
    int32_t truncated;                 /* 1 when a field that was read has a truncated_band_position */
} morvel_outcome;

/* A decoder of its own, or NULL when memory is short (it holds about 2 MB,
 * and from its first decode on 6 MB more for the coefficient planes). */
MORVEL_API morvel_decoder *morvel_decoder_create(void);
MORVEL_API void morvel_decoder_destroy(morvel_decoder *decoder); /* NULL is ignored */

/* Decodes the size bytes at data (whole words; trailing bytes are ignored)
 * into the buffer of buffer_size bytes at pixels, as params say. The outcome
 * (if not NULL) is filled in every case, its status equal to the result. A
 * field that cannot be read leaves the buffer as it was. */
MORVEL_API morvel_status morvel_decode(morvel_decoder *decoder, const void *data, size_t size,
                                       const morvel_decode_params *params, void *pixels, size_t buffer_size,
                                       morvel_outcome *outcome);

/* ---- Y, U and V planes ----
 *
 * The decoder's own samples, before its colour conversion (and, for the
 * encoder, samples to code without one): 4:2:2 planes, rows top-down, Y with
 * a sample for every pixel, U and V with one for each pair of pixels,
 * (width + 1) / 2 to a row (an odd width ends with a pair of one pixel). A
 * full frame's rows are the picture's, both fields interleaved.
 *
 * The scale, at `bits` bits a sample (8 to 16), with s = 2^(bits - 8):
 *
 *     sample = (c + 128) * s, rounded half up and limited to s .. 255 * s - 1
 *
 * computed in single precision, where c is the decoder's value of Y, U or V
 * and c + 128 is the Y', Cb or Cr (in 8-bit units, fractions kept) of its
 * BT.601 colour conversion into the bitmap:
 *
 *     R = 1.164 (Y' - 16) + 1.596 (Cr - 128)
 *     G = 1.164 (Y' - 16) - 0.391 (Cb - 128) - 0.813 (Cr - 128)
 *     B = 1.164 (Y' - 16) + 2.018 (Cb - 128)
 *
 * each rounded and limited to 1 .. 254. 8-bit samples therefore lie in 1 ..
 * 254 and 10-bit ones in 4 .. 1019, the codes BT.601 leaves to video; a
 * player's BT.601 studio-range conversion of them gives the bitmap's colours
 * within its rounding. The encoder reads a sample back as
 * c = sample / s - 128, the exact inverse at every scale. */
typedef struct morvel_planes {
    uint32_t bits; /* 8: one byte a sample; 9 to 16: 16-bit samples in the machine's order, at even addresses */
    void *y;
    void *u;
    void *v;
    size_t y_stride; /* bytes from one row of the plane to the next, even for 16-bit samples */
    size_t u_stride;
    size_t v_stride;
    size_t y_size; /* bytes of each plane's buffer: at least stride * (height - 1) + a row's samples */
    size_t u_size;
    size_t v_size;
} morvel_planes;

/* Fills planes for a picture of width x height at `bits` bits with the
 * tightest strides and the sizes they need, its pointers NULL. */
MORVEL_API morvel_status morvel_planes_layout(uint32_t width, uint32_t height, uint32_t bits, morvel_planes *planes);

/* Decodes as morvel_decode does (params' type or size and word order; its
 * depth, stride and orientation are not used) into the three planes, which
 * keep what they held when nothing is written. A full frame without its
 * second field repeats its rows as morvel_decode does. */
MORVEL_API morvel_status morvel_decode_planes(morvel_decoder *decoder, const void *data, size_t size,
                                              const morvel_decode_params *params, const morvel_planes *planes,
                                              morvel_outcome *outcome);

/* ---- Outcomes in words ---- */

/* A sentence for the status; never NULL. */
MORVEL_API const char *morvel_status_text(morvel_status status);

/* The name of a field result code: "missing delimiter" for 103, ...; never
 * NULL. */
MORVEL_API const char *morvel_field_code_text(int32_t code);

/* Writes a sentence for the outcome, with where and why each field stopped
 * and the warning for a truncated band, into text (at most size bytes, the
 * terminating zero included; size 0 writes nothing) and returns its full
 * length, as snprintf does. */
MORVEL_API size_t morvel_outcome_text(const morvel_outcome *outcome, char *text, size_t size);

/* ---- Encoding ---- */

typedef struct morvel_encoder morvel_encoder;

/* An encoder at quality 75, writing words most significant byte first; NULL
 * when memory is short. */
MORVEL_API morvel_encoder *morvel_encoder_create(void);
MORVEL_API void morvel_encoder_destroy(morvel_encoder *encoder); /* NULL is ignored */

/* Codes the following pictures at a quality from 0 (smallest) to 100
 * (finest). */
MORVEL_API morvel_status morvel_encoder_set_quality(morvel_encoder *encoder, double quality);

/* Codes the following pictures as a sequence at a target rate, in compressed
 * bits per picture pixel (above 0, at most 24): the rate control learns from
 * each picture. A picture of another size starts the sequence again. */
MORVEL_API morvel_status morvel_encoder_set_target_rate(morvel_encoder *encoder, double bits_per_pixel);

MORVEL_API morvel_status morvel_encoder_set_word_order(morvel_encoder *encoder, int32_t order);

/* Codes the following pictures for a morvel_tune (MORVEL_TUNE_PERCEPTUAL
 * unless set). */
MORVEL_API morvel_status morvel_encoder_set_tune(morvel_encoder *encoder, int32_t tune);

/* Codes a picture of width x height (6 to 800 by 6 to 600) pixels given as
 * red, green, blue bytes, top row first, stride bytes from one row to the
 * next, in a buffer of rgb_size bytes. The sizes 720 x 576, 720 x 486,
 * 768 x 576, 640 x 486 and 640 x 480 become two fields. On success *data and
 * *size give the words, owned by the encoder until its next morvel_encode or
 * its destruction. */
MORVEL_API morvel_status morvel_encode(morvel_encoder *encoder, const uint8_t *rgb, size_t rgb_size, uint32_t width,
                                       uint32_t height, size_t stride, const void **data, size_t *size);

/* Codes a picture of width x height given as Y, U and V planes (see
 * morvel_planes, whose samples the encoder reads as sample / 2^(bits - 8) -
 * 128 and does not change) as morvel_encode codes an RGB picture: the same
 * settings, the same sequence. */
MORVEL_API morvel_status morvel_encode_planes(morvel_encoder *encoder, const morvel_planes *planes, uint32_t width,
                                              uint32_t height, const void **data, size_t *size);

/* ---- Recording files ---- */

/* Where a block header ends: its form (0 to 4, by its version byte and the
 * form-4 marker), the number of its field entries and its length in bytes,
 * the entries included. read_block_info() and get_field_offsets() read
 * nothing beyond that length. */
typedef struct morvel_block_extent {
    int32_t form;          /* -1 until known */
    uint32_t entry_count;
    size_t length;
} morvel_block_extent;

/* The extent of the block header at header, of which available bytes are at
 * hand. When they hold less than the header, the result is
 * MORVEL_ERROR_BUFFER_TOO_SMALL and extent->length the number of bytes needed
 * to learn more. */
MORVEL_API morvel_status morvel_block_header_extent(const uint8_t *header, size_t available,
                                                    morvel_block_extent *extent);

#ifdef __cplusplus
}
#endif

#endif /* LIBMORVEL_H */
