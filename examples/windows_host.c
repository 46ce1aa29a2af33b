/* A small Windows host of morvel.dll, linked against an import library of the
 * package (libmorvel.dll.a or morvel.lib) instead of loading the DLL by hand:
 * it calls all 19 exports as morvel.h declares them, so every name the
 * compiler emits must map onto the DLL's export. It decodes a field file and
 * checks that the whole bitmap was written.
 *
 *   windows_host FIELD          (a full frame of type 0, 720 x 576)
 *
 * It needs nothing but kernel32, so that the same source also builds without
 * a C runtime (with MORVEL_HOST_NO_CRT, for a compiler of the MSVC ABI).
 * Exit status 0 when every check passed. */
#include "morvel.h"

/* The few kernel32 functions used, declared here for both compilers. */
typedef void *HANDLE_T;
__declspec(dllimport) HANDLE_T __stdcall GetStdHandle(unsigned long which);
__declspec(dllimport) int __stdcall WriteFile(HANDLE_T file, const void *data, unsigned long size,
                                              unsigned long *written, void *overlapped);
__declspec(dllimport) HANDLE_T __stdcall CreateFileA(const char *name, unsigned long access, unsigned long share,
                                                     void *security, unsigned long disposition, unsigned long flags,
                                                     HANDLE_T tmpl);
__declspec(dllimport) int __stdcall ReadFile(HANDLE_T file, void *data, unsigned long size, unsigned long *read,
                                             void *overlapped);
__declspec(dllimport) unsigned long __stdcall GetFileSize(HANDLE_T file, unsigned long *high);
__declspec(dllimport) int __stdcall CloseHandle(HANDLE_T file);
__declspec(dllimport) HANDLE_T __stdcall GetProcessHeap(void);
__declspec(dllimport) void *__stdcall HeapAlloc(HANDLE_T heap, unsigned long flags, unsigned long bytes);
__declspec(dllimport) const char *__stdcall GetCommandLineA(void);
__declspec(dllimport) void __stdcall ExitProcess(unsigned code);

#define STD_OUTPUT_HANDLE ((unsigned long)-11)
#define GENERIC_READ 0x80000000ul
#define OPEN_EXISTING 3ul
#define HEAP_ZERO_MEMORY 0x8ul
#define INVALID_FILE ((HANDLE_T)(long)-1)

enum { WIDTH = 720, HEIGHT = 576, BITMAP_BYTES = WIDTH * 3 * HEIGHT };

static int failures;

static void say(const char *text) {
    unsigned long n = 0, written;
    while (text[n] != 0) ++n;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text, n, &written, 0);
}

static void say_hex(uint32_t v) {
    char text[9];
    int i;
    for (i = 7; i >= 0; --i, v >>= 4) text[i] = "0123456789abcdef"[v & 15];
    text[8] = 0;
    say(text);
}

static void check(int ok, const char *what) {
    if (ok) return;
    say("failed: ");
    say(what);
    say("\n");
    ++failures;
}

static void *zeroed(unsigned long bytes) {
    return HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, bytes);
}

/* The first argument of the command line: the program's name may be quoted. */
static const char *first_argument(void) {
    static char path[1024];
    const char *c = GetCommandLineA();
    unsigned n = 0;
    if (*c == '"') {
        for (++c; *c != 0 && *c != '"'; ++c) {}
        if (*c == '"') ++c;
    } else {
        while (*c != 0 && *c != ' ' && *c != '\t') ++c;
    }
    while (*c == ' ' || *c == '\t') ++c;
    while (*c != 0 && *c != ' ' && *c != '\t' && n + 1 < sizeof path) path[n++] = *c++;
    path[n] = 0;
    return path;
}

static void decode(const char *path) {
    HANDLE_T file = CreateFileA(path, GENERIC_READ, 1, 0, OPEN_EXISTING, 0, 0);
    unsigned long size, got = 0, i;
    uint8_t *bytes, *bits;
    uint32_t *words, hash = 2166136261u;
    int whole = 1;
    WaveletHeaderInfo header;
    check(file != INVALID_FILE, "the field file opens");
    if (file == INVALID_FILE) return;
    size = GetFileSize(file, 0);
    bytes = (uint8_t *)zeroed(size + 4);
    words = (uint32_t *)zeroed(size + 4);
    bits = (uint8_t *)zeroed(BITMAP_BYTES);
    check(bytes && words && bits && ReadFile(file, bytes, size, &got, 0) && got == size, "the field file reads");
    CloseHandle(file);
    if (!bytes || !words || !bits || got != size) return;

    check(read_wavelet_header(bytes, &header) == 0 && header.marker_is_a == 1, "read_wavelet_header");
    swap_word(bytes, words, (int32_t)(size / 4));
    check(from_ppc(bytes, 4) == words[0], "swap_word and from_ppc agree");
    check(convertvb(words, bits, size, 0, 24) == 0, "convertvb");
    /* Every decoded colour byte lies in 1 to 254: no zero byte is left. */
    for (i = 0; i < BITMAP_BYTES; ++i) {
        whole = whole && bits[i] != 0;
        hash = (hash ^ bits[i]) * 16777619u;
    }
    check(whole, "convertvb wrote the whole bitmap");
    check(convert(words, bits, size, 0x80000000u) == 0, "convert, prepare only");
    say(path);
    say(": 720 x 576, bitmap hash ");
    say_hex(hash);
    say("\n");
}

static void the_other_exports(void) {
    uint8_t *buffer = (uint8_t *)zeroed(4096), *codes = buffer + 2048;
    uint32_t word = 0, highest = 0, written = 0;
    int16_t samples[4] = {0, 1000, -1000, 32000}, back[4];
    BlockInfo block;
    MiniHeaderInfo mini;
    MidiHeaderInfo midi;
    FieldSpan spans[4];
    uint32_t offset_low[1], offset_high[1];
    uint8_t field_code[1], flag_byte[1];
    RateInitParams params = {720, 288, 1.0f, 3, 0, 0};
    BandStatistics *stats = (BandStatistics *)zeroed(sizeof(BandStatistics));
    BinWidthResult result;
    int i;
    if (!buffer || !stats) return;

    check(abcde() == 18, "abcde");
    check(to_ppc(&word, 0x11223344u, 4) == 0x11223344u && ((uint8_t *)&word)[0] == 0x11, "to_ppc");
    check(copy_word(&word, buffer, 1) == 0 && buffer[0] == 0x11, "copy_word");
    check(read_block_info(buffer, &block) == 0 && block.form_code == 0, "read_block_info");
    check(get_field_offsets(buffer, offset_low, field_code, offset_high, flag_byte) == 0, "get_field_offsets");
    check(read_mini_header(buffer, &mini, 1, 0) == 0, "read_mini_header");
    i = read_midi_header(buffer, &midi, 1, &highest);
    check(i == 0 || i == 1, "read_midi_header");
    check(get_mini_header(&midi, spans, 1, &written, 3) == 1, "get_mini_header");
    check(g711_linear2ulaw_swap_word(codes, samples, 1) == 0, "g711_linear2ulaw_swap_word");
    check(g711_ulaw2linear_swap_word(codes, back, 1) == 0, "g711_ulaw2linear_swap_word");
    for (i = 0; i < 4; ++i) check(back[i] - samples[i] < 1100 && samples[i] - back[i] < 1100, "mu-law round trip");
    check(g711_ulaw2linear(codes, back, 4) == 0, "g711_ulaw2linear");
    /* The rate control writes its diagnostic files into the working folder. */
    bw_config();
    check(bw_init(&params) == 0, "bw_init");
    for (i = 0; i < MORVEL_BAND_COUNT; ++i) stats->stats[i] = (uint16_t)(1000 + 10 * i);
    stats->measured_rate = 1.0f;
    for (i = 0; i < MORVEL_BAND_COUNT; ++i) result.bin_width[i] = 0;
    bw_compute(stats, &result);
    for (i = 0; i < MORVEL_BAND_COUNT && result.bin_width[i] == 0; ++i) {}
    check(i < MORVEL_BAND_COUNT, "bw_compute");
}

int main(void) {
    decode(first_argument());
    the_other_exports();
    say(failures == 0 ? "windows host: all checks passed\n" : "windows host: FAILED\n");
    return failures == 0 ? 0 : 1;
}

#if defined(MORVEL_HOST_NO_CRT)
/* Without a C runtime: the entry point, and the marker a compiler of the
 * MSVC ABI references from any program that uses floating point. */
int _fltused = 0;
void __cdecl mainCRTStartup(void) {
    ExitProcess((unsigned)main());
}
#endif
