/* Decodes a field file (the words of one picture, each most significant byte
 * first) into a PPM picture with libmorvel, and says how the decode went.
 *
 *   decode_field FIELD OUT.ppm [TYPE]        TYPE: the picture type, default 0 (720 x 576)
 */
#include <libmorvel.h>
#include <stdio.h>
#include <stdlib.h>

static unsigned char *read_file(const char *path, size_t *size) {
    FILE *f = fopen(path, "rb");
    unsigned char *bytes = NULL;
    long n = -1;
    if (f != NULL && fseek(f, 0, SEEK_END) == 0) n = ftell(f);
    if (n >= 0 && fseek(f, 0, SEEK_SET) == 0 && (bytes = malloc((size_t)n + 1)) != NULL) {
        if (fread(bytes, 1, (size_t)n, f) == (size_t)n) {
            *size = (size_t)n;
        } else {
            free(bytes);
            bytes = NULL;
        }
    }
    if (f != NULL) fclose(f);
    return bytes;
}

int main(int argc, char **argv) {
    morvel_decode_params params;
    morvel_picture_layout layout;
    morvel_outcome outcome;
    morvel_decoder *decoder;
    unsigned char *field, *pixels;
    size_t size = 0, x;
    uint32_t y;
    char text[512];
    FILE *out;
    if (argc < 3 || argc > 4) {
        fprintf(stderr, "usage: %s FIELD OUT.ppm [TYPE]\n", argv[0]);
        return 2;
    }
    if ((field = read_file(argv[1], &size)) == NULL) {
        perror(argv[1]);
        return 1;
    }
    morvel_decode_params_init(&params); /* 24 bits, top-down, words most significant byte first */
    params.type = argc == 4 ? (uint32_t)strtoul(argv[3], NULL, 10) : 0;
    if (morvel_decode_layout(&params, &layout) != MORVEL_OK || (pixels = malloc(layout.buffer_size)) == NULL) {
        fprintf(stderr, "%s: no picture type %s\n", argv[0], argv[3]);
        return 2;
    }
    decoder = morvel_decoder_create();
    if (decoder == NULL || morvel_decode(decoder, field, size, &params, pixels, layout.buffer_size, &outcome) < 0) {
        fprintf(stderr, "%s: %s\n", argv[1], morvel_status_text(decoder ? outcome.status : MORVEL_ERROR_OUT_OF_MEMORY));
        return 1;
    }
    morvel_outcome_text(&outcome, text, sizeof text);
    printf("%s: %u x %u, %s\n", argv[1], (unsigned)layout.width, (unsigned)layout.height, text);
    if (!outcome.bitmap_written) return 1;

    /* The decoder writes blue, green, red; PPM holds red, green, blue. */
    if ((out = fopen(argv[2], "wb")) == NULL) {
        perror(argv[2]);
        return 1;
    }
    fprintf(out, "P6\n%u %u\n255\n", (unsigned)layout.width, (unsigned)layout.height);
    for (y = 0; y < layout.height; ++y) {
        const unsigned char *row = pixels + y * layout.stride;
        for (x = 0; x < 3 * (size_t)layout.width; x += 3) {
            const unsigned char rgb[3] = {row[x + 2], row[x + 1], row[x]};
            fwrite(rgb, 1, 3, out);
        }
    }
    if (fclose(out) != 0) {
        perror(argv[2]);
        return 1;
    }
    morvel_decoder_destroy(decoder);
    free(pixels);
    free(field);
    return outcome.status == MORVEL_OK ? 0 : 1;
}
