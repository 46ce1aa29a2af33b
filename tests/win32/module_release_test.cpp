// The plane buffer that morvel.dll keeps between decode calls goes back to
// the system when the host frees the library: a host that loads a copy of
// the module, decodes a frame and frees it holds no more private memory
// than before it decoded.
#include <gtest/gtest.h>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "morvel.h"
#include "reconstruct/planes.h"
#include "tests/support/bitmaps.h"
#include "tests/support/fields.h"
#include "tests/support/module.h"

namespace {

// Committed memory of the process's own (not of mapped images or files).
size_t committed_private_bytes() {
    size_t total = 0;
    MEMORY_BASIC_INFORMATION m;
    for (const char *p = nullptr; VirtualQuery(p, &m, sizeof m) == sizeof m;) {
        if (m.State == MEM_COMMIT && m.Type == MEM_PRIVATE) total += m.RegionSize;
        const char *next = static_cast<const char *>(m.BaseAddress) + m.RegionSize;
        if (next <= p) break;
        p = next;
    }
    return total;
}

TEST(ModuleRelease, FreeingTheLibraryGivesBackThePlaneBuffer) {
    // A copy under another name: a module instance of this test's own, apart
    // from the one the other tests keep loaded.
    char path[MAX_PATH];
    HMODULE shared = GetModuleHandleA("morvel.dll");
    if (shared == nullptr) {
        morvel::test::module_function("abcde");  // loads it
        shared = GetModuleHandleA("morvel.dll");
    }
    ASSERT_NE(shared, nullptr);
    ASSERT_GT(GetModuleFileNameA(shared, path, MAX_PATH), 0u);
    char folder[MAX_PATH];
    ASSERT_GT(GetTempPathA(MAX_PATH, folder), 0u);
    const std::string copy = std::string(folder) + "morvel_release_test.dll";
    ASSERT_TRUE(CopyFileA(path, copy.c_str(), FALSE));

    const std::vector<uint32_t> words =
        morvel::test::encode_planes(morvel::test::make_test_picture(720, 576, 31), morvel::test::realistic_settings())
            .words;
    std::vector<uint8_t> bits(morvel::test::bitmap_bytes(720, 576, 24));

    HMODULE module = LoadLibraryA(copy.c_str());
    ASSERT_NE(module, nullptr);
    auto convertvb = reinterpret_cast<decltype(&::convertvb)>(
        reinterpret_cast<void *>(GetProcAddress(module, "_convertvb@20")));
    ASSERT_NE(convertvb, nullptr);
    const size_t loaded = committed_private_bytes();
    for (int call = 0; call < 3; ++call)
        ASSERT_EQ(convertvb(words.data(), bits.data(), static_cast<uint32_t>(4 * words.size()), 0, 24), 0);
    const size_t decoded = committed_private_bytes();
    ASSERT_TRUE(FreeLibrary(module));
    const size_t freed = committed_private_bytes();
    DeleteFileA(copy.c_str());

    // One buffer kept over three calls, and given back with the library.
    EXPECT_GE(decoded, loaded + morvel::kPlaneBufferBytes);
    EXPECT_LT(decoded, loaded + 2 * morvel::kPlaneBufferBytes);
    EXPECT_LE(freed + morvel::kPlaneBufferBytes, decoded);
}

}  // namespace
