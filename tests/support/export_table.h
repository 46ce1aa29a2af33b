// The library's interface table: every function the module may export, with
// its export name and calling convention.
#pragma once

#include <cstring>

namespace morvel::test {

// Under stdcall the called function removes its arguments from the stack, under cdecl the caller
// does, so a mismatch unbalances the stack.
enum class Convention { cdecl_, stdcall_ };

// For stdcall entries the export name is an underscore, the C name, @ and the argument bytes, so
// argument_bytes must agree with the number in the name.
struct ExportEntry {
    const char *function;     // the C name
    const char *export_name;  // the name in the 32-bit DLL's export table
    Convention convention;
    int argument_bytes;
};

// Arguments count four bytes each, pointers included, in the 32-bit DLL: the four of
// read_midi_header make 16. Adding a parameter changes both the decorated name and the byte count.
// The cdecl rows export the plain C name.
inline constexpr ExportEntry kExportTable[] = {
    {"convert", "convert", Convention::cdecl_, 16},
    {"convertvb", "_convertvb@20", Convention::stdcall_, 20},
    {"abcde", "abcde", Convention::cdecl_, 0},
    {"swap_word", "_swap_word@12", Convention::stdcall_, 12},
    {"copy_word", "_copy_word@12", Convention::stdcall_, 12},
    {"to_ppc", "_to_ppc@12", Convention::stdcall_, 12},
    {"from_ppc", "_from_ppc@8", Convention::stdcall_, 8},
    {"read_wavelet_header", "_read_wavelet_header@8", Convention::stdcall_, 8},
    {"read_block_info", "_read_block_info@8", Convention::stdcall_, 8},
    {"get_field_offsets", "_get_field_offsets@20", Convention::stdcall_, 20},
    {"read_mini_header", "_read_mini_header@16", Convention::stdcall_, 16},
    {"read_midi_header", "_read_midi_header@16", Convention::stdcall_, 16},
    {"get_mini_header", "_get_mini_header@20", Convention::stdcall_, 20},
    {"g711_ulaw2linear", "_g711_ulaw2linear@12", Convention::stdcall_, 12},
    {"g711_ulaw2linear_swap_word", "_g711_ulaw2linear_swap_word@12", Convention::stdcall_, 12},
    {"g711_linear2ulaw_swap_word", "_g711_linear2ulaw_swap_word@12", Convention::stdcall_, 12},
    {"bw_config", "bw_config", Convention::cdecl_, 0},
    {"bw_init", "bw_init", Convention::cdecl_, 4},
    {"bw_compute", "bw_compute", Convention::cdecl_, 8},
};

// Matches the C name exactly, so "_to_ppc@12" finds nothing and gives null. The entry returned
// lives as long as the program; function itself must not be null.
inline const ExportEntry *find_export(const char *function) {
    for (const auto &e : kExportTable)
        if (std::strcmp(e.function, function) == 0) return &e;
    return nullptr;
}

}  // namespace morvel::test
