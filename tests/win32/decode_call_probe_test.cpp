// A whole decode through the call probe: convertvb and convert decode a full
// frame with the caller's stack at 4, 8 and 12 bytes past a 16-byte boundary,
// as a host built for 4-byte alignment calls them, and write the same bitmap
// as with an aligned stack.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "morvel.h"
#include "tests/support/bitmaps.h"
#include "tests/support/fields.h"
#include "tests/support/module.h"

extern "C" uint32_t morvel_call_probe(void *fn, const uint32_t *args, int32_t nargs, int32_t misalign,
                                      int32_t *stack_delta);

namespace {

uint32_t addr(const void *p) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p));
}

TEST(DecodeCallProbe, FullDecodeWithAMisalignedStack) {
    const std::vector<uint32_t> words =
        morvel::test::encode_planes(morvel::test::make_test_picture(720, 576, 21), morvel::test::realistic_settings())
            .words;
    const uint32_t size = static_cast<uint32_t>(4 * words.size());
    const size_t bytes = morvel::test::bitmap_bytes(720, 576, 32);

    std::vector<uint8_t> aligned(bytes, 0);
    ASSERT_EQ(MORVEL_EXPORTED(convertvb)(words.data(), aligned.data(), size, 0, 32), 0);
    ASSERT_NE(aligned, std::vector<uint8_t>(bytes, 0));

    void *convertvb_fn = morvel::test::module_function("convertvb");
    void *convert_fn = morvel::test::module_function("convert");
    for (int32_t misalign : {0, 4, 8, 12}) {
        std::vector<uint8_t> bits(bytes, 0);
        const uint32_t vb_args[] = {addr(words.data()), addr(bits.data()), size, 0, 32};
        int32_t delta = -1;
        EXPECT_EQ(morvel_call_probe(convertvb_fn, vb_args, 5, misalign, &delta), 0u);
        EXPECT_EQ(delta, 20) << "convertvb at " << misalign;
        EXPECT_TRUE(bits == aligned) << "convertvb at " << misalign;

        std::vector<uint8_t> again(bytes, 0);
        const uint32_t args[] = {addr(words.data()), addr(again.data()), size, 0};
        EXPECT_EQ(morvel_call_probe(convert_fn, args, 4, misalign, &delta), 0u);
        EXPECT_EQ(delta, 0) << "convert at " << misalign;
        EXPECT_TRUE(again == aligned) << "convert at " << misalign;
    }
}

}  // namespace
