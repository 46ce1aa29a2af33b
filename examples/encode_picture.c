/* Encodes a PPM picture (binary, 8 bits per channel) into a field file with
 * libmorvel, at a quality from 0 to 100.
 *
 *   encode_picture IN.ppm OUT.field [QUALITY]        QUALITY: default 75
 */
#include <libmorvel.h>
#include <stdio.h>
#include <stdlib.h>

/* The next number of a PPM header, after white space and comments. */
static int ppm_number(FILE *f, unsigned *value) {
    int c = fgetc(f);
    /* A comment is swallowed up to its newline, then the scan goes on. End of file inside a
       comment leaves the loop too and is refused by the digit test. */
    while (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '#') {
        if (c == '#')
            while (c != '\n' && c != EOF) c = fgetc(f);
        c = fgetc(f);
    }
    if (c < '0' || c > '9') return 0;
    /* No digit is added once the value reaches 100000, so it stays at or below 999999. In 1234567
       the 7 is left in c and fails the white space test below. */
    for (*value = 0; c >= '0' && c <= '9' && *value < 100000; c = fgetc(f)) *value = *value * 10 + (unsigned)(c - '0');
    /* This consumes exactly one white space character, so after the maximum value the file stands
       at the first pixel byte. */
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

int main(int argc, char **argv) {
    unsigned width, height, maxval;
    unsigned char *rgb;
    size_t rgb_size, size;
    const void *words;
    morvel_encoder *encoder;
    morvel_status status;
    FILE *in, *out;
    if (argc < 3 || argc > 4) {
        fprintf(stderr, "usage: %s IN.ppm OUT.field [QUALITY]\n", argv[0]);
        return 2;
    }
    if ((in = fopen(argv[1], "rb")) == NULL) {
        perror(argv[1]);
        return 1;
    }
    if (fgetc(in) != 'P' || fgetc(in) != '6' || !ppm_number(in, &width) || !ppm_number(in, &height) ||
        !ppm_number(in, &maxval) || maxval != 255) {
        fprintf(stderr, "%s: not a binary PPM with 8 bits per channel\n", argv[1]);
        return 1;
    }
    rgb_size = (size_t)width * height * 3;
    /* Asking for at least one byte keeps a null result meaning failure even for an empty picture. */
    if ((rgb = malloc(rgb_size ? rgb_size : 1)) == NULL || fread(rgb, 1, rgb_size, in) != rgb_size) {
        fprintf(stderr, "%s: the pixels are missing\n", argv[1]);
        return 1;
    }
    fclose(in);

    encoder = morvel_encoder_create();
    /* A failed creation becomes a status, so all encoder errors share one report below. */
    status = encoder ? morvel_encoder_set_quality(encoder, argc == 4 ? atof(argv[3]) : 75.0)
                     : MORVEL_ERROR_OUT_OF_MEMORY;
    if (status == MORVEL_OK) status = morvel_encode(encoder, rgb, rgb_size, width, height, (size_t)width * 3, &words, &size);
    if (status != MORVEL_OK) {
        fprintf(stderr, "%s: %s\n", argv[1], morvel_status_text(status));
        return 1;
    }
    /* fclose is checked because buffered bytes may only reach the disk, and fail, there. The words
       are written before the encoder is destroyed; keep that order. */
    if ((out = fopen(argv[2], "wb")) == NULL || fwrite(words, 1, size, out) != size || fclose(out) != 0) {
        perror(argv[2]);
        return 1;
    }
    printf("%s: %u x %u, %lu bytes, %.3f bits per pixel\n", argv[2], width, height, (unsigned long)size,
           8.0 * (double)size / ((double)width * height));
    morvel_encoder_destroy(encoder);
    free(rgb);
    return 0;
}
