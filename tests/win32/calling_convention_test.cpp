// Every export of morvel.dll, called through a probe that measures the stack:
// a cdecl export leaves its arguments on the stack, a stdcall export removes
// exactly its argument bytes. Each call is made with the stack aligned to
// 16 bytes and misaligned to 4, 8 and 12, as a host built for 4-byte stack
// alignment may call.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "morvel.h"
#include "tests/support/export_table.h"
#include "tests/support/module.h"

extern "C" uint32_t morvel_call_probe(void *fn, const uint32_t *args, int32_t nargs, int32_t misalign,
                                      int32_t *stack_delta);

namespace {

using morvel::test::Convention;
using morvel::test::kExportTable;

uint32_t addr(const void *p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

// Harmless arguments for each function: small counts over zeroed buffers.
struct Buffers {
    alignas(16) uint8_t in[4096] = {};
    alignas(16) uint8_t out[4096] = {};
    alignas(16) uint8_t out2[4096] = {};
    alignas(16) uint8_t out3[4096] = {};
    alignas(16) uint8_t out4[4096] = {};
    uint32_t word = 0;
    RateInitParams rate_params{720, 288, 2.0f, 1, 0, 0};
};

std::vector<uint32_t> arguments_for(const std::string &fn, Buffers &b) {
    if (fn == "convert") return {addr(b.in), addr(b.out), 0, 0x80000000u};
    if (fn == "convertvb") return {addr(b.in), addr(b.out), 0, 0x80000000u, 24};
    if (fn == "abcde" || fn == "bw_config") return {};
    if (fn == "swap_word" || fn == "copy_word") return {addr(b.in), addr(b.out), 2};
    if (fn == "to_ppc") return {addr(b.out), 0x12345678u, 4};
    if (fn == "from_ppc") return {addr(b.in), 4};
    if (fn == "read_wavelet_header" || fn == "read_block_info") return {addr(b.in), addr(b.out)};
    if (fn == "get_field_offsets") return {addr(b.in), addr(b.out), addr(b.out2), addr(b.out3), addr(b.out4)};
    if (fn == "read_mini_header") return {addr(b.in), addr(b.out), 2, 3};
    if (fn == "read_midi_header") return {addr(b.in), addr(b.out), 2, addr(&b.word)};
    if (fn == "get_mini_header") return {addr(b.in), addr(b.out), 2, addr(&b.word), 10};
    if (fn == "g711_ulaw2linear" || fn == "g711_ulaw2linear_swap_word") return {addr(b.in), addr(b.out), 2};
    if (fn == "g711_linear2ulaw_swap_word") return {addr(b.out), addr(b.in), 2};
    if (fn == "bw_init") return {addr(&b.rate_params)};
    if (fn == "bw_compute") return {addr(b.in), addr(b.out)};
    ADD_FAILURE() << "no arguments for " << fn;
    return {};
}

TEST(CallingConvention, EveryExportCleansTheStackAsItsConventionSays) {
    int probed = 0;
    for (const auto &entry : kExportTable) {
        void *fn = morvel::test::module_symbol_by_export_name(entry.export_name);
        if (fn == nullptr) continue;  // not built yet; the export list test covers presence
        ++probed;
        for (int misalign : {0, 4, 8, 12}) {
            Buffers buffers;
            const std::vector<uint32_t> args = arguments_for(entry.function, buffers);
            ASSERT_EQ(static_cast<int>(args.size()) * 4, entry.argument_bytes) << entry.function;
            int32_t delta = -1;
            morvel_call_probe(fn, args.data(), static_cast<int32_t>(args.size()), misalign, &delta);
            const int expected = entry.convention == Convention::stdcall_ ? entry.argument_bytes : 0;
            EXPECT_EQ(delta, expected) << entry.export_name << " with the stack at " << misalign << " mod 16";
        }
    }
    EXPECT_GT(probed, 0);
}

TEST(CallingConvention, ProbeResultIsTheCalleesResult) {
    Buffers b;
    const uint8_t be[4] = {0x12, 0x34, 0x56, 0x78};
    std::memcpy(b.in, be, 4);
    void *fn = morvel::test::module_function("from_ppc");
    const uint32_t args[] = {addr(b.in), 4};
    int32_t delta = 0;
    EXPECT_EQ(morvel_call_probe(fn, args, 2, 4, &delta), 0x12345678u);
    EXPECT_EQ(delta, 8);
}

}  // namespace
