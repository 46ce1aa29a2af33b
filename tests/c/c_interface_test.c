/* The C interface from C: the header compiles as C99 under -pedantic, and a
 * C program decodes the bundled sample, encodes a picture and decodes it
 * again, and sees its mistakes refused. Prints what failed; exit status 0
 * when nothing did. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "libmorvel.h"

/* A failed check is counted in one shared counter and the run goes on, so a single run can report
   several faults. The main function creates one decoder and lends it first to the sample decode,
   then to the encode-and-decode test, so the same decoder must cope with a change of picture size.
   The counter decides the exit status at the end. */
static int failures = 0;

/* The do/while wrapper makes the macro one statement, so it fits under an unbraced if. It doesn't
   leave the function: code that would use a failed pointer has to test it again and return. */
#define CHECK(cond)                                                       \
    do {                                                                  \
        if (!(cond)) {                                                    \
            fprintf(stderr, "%s:%d: failed: %s\n", __FILE__, __LINE__, #cond); \
            ++failures;                                                   \
        }                                                                 \
    } while (0)

/* Returns NULL for a file that can't be opened, is empty or reads short; otherwise the caller
   frees the buffer. The size is meaningful only with a non-NULL result, since a failed read sets
   it too. */
static unsigned char *read_file(const char *path, size_t *size) {
    FILE *f = fopen(path, "rb");
    unsigned char *bytes = NULL;
    long n;
    if (f == NULL) return NULL;
    /* The end position gives the length; without the seek back to the start, fread would find
       nothing left to read. */
    if (fseek(f, 0, SEEK_END) == 0 && (n = ftell(f)) > 0 && fseek(f, 0, SEEK_SET) == 0) {
        bytes = (unsigned char *)malloc((size_t)n);
        if (bytes != NULL && fread(bytes, 1, (size_t)n, f) != (size_t)n) {
            free(bytes);
            bytes = NULL;
        }
        *size = (size_t)n;
    }
    fclose(f);
    return bytes;
}

static void decode_sample(morvel_decoder *decoder, const char *path) {
    size_t size = 0;
    unsigned char *field = read_file(path, &size);
    morvel_decode_params params;
    morvel_picture_layout layout;
    morvel_outcome outcome;
    unsigned char *rgb;
    char text[256];
    CHECK(field != NULL);
    if (field == NULL) return;
    morvel_decode_params_init(&params);
    CHECK(morvel_decode_layout(&params, &layout) == MORVEL_OK);
    CHECK(layout.width == 720 && layout.height == 576 && layout.full_frame == 1);
    rgb = (unsigned char *)malloc(layout.buffer_size);
    CHECK(morvel_decode(decoder, field, size, &params, rgb, layout.buffer_size, &outcome) == MORVEL_OK);
    CHECK(outcome.status == MORVEL_OK && outcome.bitmap_written == 1 && outcome.truncated == 0);
    CHECK(morvel_outcome_text(&outcome, text, sizeof text) == strlen("decoded"));
    CHECK(strcmp(text, "decoded") == 0);
    /* A buffer one byte short is refused. */
    CHECK(morvel_decode(decoder, field, size, &params, rgb, layout.buffer_size - 1, &outcome) ==
          MORVEL_ERROR_BUFFER_TOO_SMALL);
    free(rgb);
    free(field);
}

static void round_trip(morvel_decoder *decoder) {
    enum { W = 64, H = 48 };
    static unsigned char rgb[W * H * 3];
    static unsigned char bgr[W * H * 3];
    morvel_encoder *encoder = morvel_encoder_create();
    morvel_decode_params params;
    morvel_outcome outcome;
    const void *words = NULL;
    size_t size = 0, i;
    long worst = 0;
    /* A horizontal ramp, the same in every row, with channels 30 apart so that swapped channels
       show. The largest value is 40 + 63 * 2 + 2 * 30 = 226, which fits a byte. */
    for (i = 0; i < sizeof rgb; ++i) rgb[i] = (unsigned char)(40 + (i / 3 % W) * 2 + (i % 3) * 30);
    CHECK(encoder != NULL);
    if (encoder == NULL) return;
    CHECK(morvel_encoder_set_quality(encoder, 90) == MORVEL_OK);
    CHECK(morvel_encode(encoder, rgb, sizeof rgb, W, H, W * 3, &words, &size) == MORVEL_OK);
    CHECK(words != NULL && size > 0 && size % 4 == 0);
    morvel_decode_params_init(&params);
    params.width = W;
    params.height = H;
    CHECK(morvel_decode(decoder, words, size, &params, bgr, sizeof bgr, &outcome) == MORVEL_OK);
    for (i = 0; i < sizeof rgb; i += 3) {
        int c;
        for (c = 0; c < 3; ++c) {
            /* The decoded bytes run in the opposite channel order: for c = 0, bgr[i] is compared
               with rgb[i + 2]. */
            const long d = labs((long)bgr[i + c] - (long)rgb[i + 2 - c]);
            if (d > worst) worst = d;
        }
    }
    CHECK(worst <= 8);
    {
        /* Mid grey as 10-bit studio-range planes: luma 502 is 125.5 on the
         * 8-bit scale, 1.164 * (125.5 - 16) = 127.46 in every channel. */
        static uint16_t y[W * H], u[W / 2 * H], v[W / 2 * H];
        morvel_planes planes;
        for (i = 0; i < W * H; ++i) y[i] = 502;
        /* The chroma planes have half the width but full height, 32 * 48 samples; 512 is the
           10-bit zero of colour difference. */
        for (i = 0; i < W / 2 * H; ++i) u[i] = v[i] = 512;
        CHECK(morvel_planes_layout(W, H, 10, &planes) == MORVEL_OK);
        /* Set after the layout call, so nothing it writes to the struct can replace these
           pointers. */
        planes.y = y;
        planes.u = u;
        planes.v = v;
        CHECK(morvel_encode_planes(encoder, &planes, W, H, &words, &size) == MORVEL_OK);
        CHECK(morvel_decode(decoder, words, size, &params, bgr, sizeof bgr, &outcome) == MORVEL_OK);
        for (i = 0; i < sizeof bgr; ++i) CHECK(bgr[i] == 127);
    }
    CHECK(morvel_encoder_set_quality(encoder, 101) == MORVEL_ERROR_BAD_ARGUMENT);
    /* A row takes 64 * 3 = 192 bytes, so a stride of 191 would make rows overlap. */
    CHECK(morvel_encode(encoder, rgb, sizeof rgb, W, H, W * 3 - 1, &words, &size) == MORVEL_ERROR_BAD_STRIDE);
    morvel_encoder_destroy(encoder);
}

int main(int argc, char **argv) {
    morvel_decoder *decoder = morvel_decoder_create();
    char version[32];
    if (argc != 2) {
        fprintf(stderr, "usage: %s SAMPLE.field\n", argv[0]);
        /* Status 2 marks wrong usage, apart from 1 for failed checks. */
        return 2;
    }
    sprintf(version, "%d.%d.%d", MORVEL_VERSION_MAJOR, MORVEL_VERSION_MINOR, MORVEL_VERSION_PATCH);
    CHECK(strcmp(morvel_version_string(), version) == 0);
    CHECK(morvel_version() == MORVEL_VERSION);
    CHECK(decoder != NULL);
    if (decoder == NULL) return 1;
    decode_sample(decoder, argv[1]);
    round_trip(decoder);
    CHECK(morvel_decode(NULL, NULL, 0, NULL, NULL, 0, NULL) == MORVEL_ERROR_NULL_POINTER);
    morvel_decoder_destroy(decoder);
    if (failures == 0) printf("C interface: all checks passed\n");
    return failures == 0 ? 0 : 1;
}
