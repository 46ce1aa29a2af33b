// Colour conversion to the bitmap. The fast rows convert eight pixels at a
// time in vectors (SSE2, or chosen at run time AVX2's 256-bit vectors) and
// pack them for the depth; the reference goes pixel
// by pixel through the rounding and the clamp table. The two agree bit for
// bit: clamping to [1, 254] before rounding half up gives exactly what
// rounding half away from zero and the table give.
#include "reconstruct/bitmap.h"

#include <immintrin.h>

#include <cstring>

namespace morvel {
namespace {

struct Target {
    uint8_t *bits;
    uint32_t width;
    uint32_t height;
    uint32_t row_size;
    uint32_t depth;
};

bool make_target(uint32_t depth, const BITMAPINFOHEADER &header, void *bits, Target &t) {
    t.bits = static_cast<uint8_t *>(bits);
    t.width = static_cast<uint32_t>(header.biWidth) & 0xFFFFu;
    t.height = static_cast<uint32_t>(header.biHeight) & 0xFFFFu;
    t.depth = depth;
    t.row_size = bitmap_row_size(t.width, t.depth);
    return is_output_depth(t.depth) && t.height != 0 && bits != nullptr;
}

// Number of plane rows that land inside the picture.
int32_t rows_to_write(int32_t plane_rows, const Target &t, FieldRows rows) {
    const int32_t h = static_cast<int32_t>(t.height);
    if (rows.first_row >= h || rows.row_step <= 0) return 0;
    const int32_t fit = (h - 1 - rows.first_row) / rows.row_step + 1;
    return fit < plane_rows ? fit : plane_rows;
}

uint8_t *picture_row(const Target &t, int32_t r) {
    return t.bits + (t.height - 1 - static_cast<uint32_t>(r)) * t.row_size;
}

inline void store_pixel(uint8_t *p, uint32_t depth, int32_t b, int32_t g, int32_t r) {
    if (depth == 16) {
        const uint32_t word = static_cast<uint32_t>((b >> 3) | (g >> 3) << 5 | (r >> 3) << 10);
        p[0] = static_cast<uint8_t>(word);
        p[1] = static_cast<uint8_t>((word >> 8) | (p[1] & 0x80u));
    } else {
        p[0] = static_cast<uint8_t>(b);
        p[1] = static_cast<uint8_t>(g);
        p[2] = static_cast<uint8_t>(r);
        if (depth == 32) p[3] = 0;
    }
}

// ---- reference

// Half away from zero, after a clamp to the table's range that changes no
// result but keeps every conversion defined (NaN goes to the low end).
int32_t round_colour(float v) {
    v = v > -256.0f ? v : -256.0f;
    v = v < 511.0f ? v : 511.0f;
    return v >= 0.0f ? static_cast<int32_t>(v + 0.5f) : static_cast<int32_t>(v - 0.5f);
}

// ---- fast

// The clamps are selects that GCC vectorises only when it may evaluate the
// comparisons of every lane unconditionally; the values are the same.
#if defined(__GNUC__) && !defined(__clang__)
#define MORVEL_SELECTS_MAY_VECTORISE __attribute__((optimize("no-trapping-math")))
#else
#define MORVEL_SELECTS_MAY_VECTORISE
#endif

// Equal to clamp_colour for every float, NaN included.
MORVEL_SELECTS_MAY_VECTORISE inline int32_t fast_colour(float v) {
    v = v > 1.0f ? v : 1.0f;
    v = v < 254.0f ? v : 254.0f;
    return static_cast<int32_t>(v + 0.5f);
}

// Pixels `first` (even) to width - 1 of a row, one at a time.
template <uint32_t depth>
void convert_row_tail(const float *y, const float *u, const float *v, uint32_t first, uint32_t width, uint8_t *out) {
    for (uint32_t x = first; x < width; ++x) {
        const float e = (y[x] + kLumaOffset) * kLumaGain;
        const float cu = u[x / 2];
        const float cv = v[x / 2];
        store_pixel(out + x * (depth / 8), depth, fast_colour(e + kUToBlue * cu),
                    fast_colour(e - kUToGreen * cu - kVToGreen * cv), fast_colour(e + kVToRed * cv));
    }
}

namespace sse2 {
// Without a byte shuffle: the two pixels of each 64-bit half joined into six
// bytes, then the upper six moved down against the lower.
inline __m128i pack24(__m128i p) {
    const __m128i even = _mm_set_epi32(0, 0x00FFFFFF, 0, 0x00FFFFFF);
    const __m128i x = _mm_or_si128(_mm_and_si128(p, even), _mm_srli_epi64(_mm_andnot_si128(even, p), 8));
    return _mm_or_si128(_mm_move_epi64(x), _mm_slli_si128(_mm_srli_si128(x, 8), 6));
}
#include "reconstruct/bitmap_kernels.inc"
}  // namespace sse2

MORVEL_BEGIN_AVX2
namespace avx2 {
// Eight pixels in one 256-bit vector per colour, with the SSE2 rows'
// operations lane for lane; each depth stores exactly its pixels' bytes, so
// the vectors reach the end of every row whose width is a multiple of 8.
//
// The clamp to [1, 254] in two halves: the top in floats, before the
// rounding (min returns its second operand, the value, for NaN), the bottom
// on the integers, which take every value below 1, NaN and what is too large
// to convert included, to 0 or less (truncation towards zero, or the
// conversion's 0x80000000). The same results as fast_colour's.
inline __m256i rounded_below_255(__m256 v) {
    v = _mm256_min_ps(_mm256_set1_ps(254.0f), v);
    return _mm256_cvttps_epi32(_mm256_add_ps(v, _mm256_set1_ps(0.5f)));
}
inline __m256i colour_words(__m256 v) {
    return _mm256_max_epi32(rounded_below_255(v), _mm256_set1_epi32(1));
}

// Chroma samples 0 to 3, each twice: the two pixels of a pair share them.
inline __m256 pairs(const float *c) {
    const __m128 q = _mm_loadu_ps(c);
    return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_unpacklo_ps(q, q)), _mm_unpackhi_ps(q, q), 1);
}

struct Colours {
    __m256 b, g, r;
};

inline Colours convert8(const float *y, const float *u, const float *v) {
    const __m256 uu = pairs(u);
    const __m256 vv = pairs(v);
    const __m256 e =
        _mm256_mul_ps(_mm256_add_ps(_mm256_loadu_ps(y), _mm256_set1_ps(kLumaOffset)), _mm256_set1_ps(kLumaGain));
    const __m256 gu = _mm256_mul_ps(_mm256_set1_ps(kUToGreen), uu);
    const __m256 gv = _mm256_mul_ps(_mm256_set1_ps(kVToGreen), vv);
    return {_mm256_add_ps(e, _mm256_mul_ps(_mm256_set1_ps(kUToBlue), uu)), _mm256_sub_ps(_mm256_sub_ps(e, gu), gv),
            _mm256_add_ps(e, _mm256_mul_ps(_mm256_set1_ps(kVToRed), vv))};
}

// The colours' bytes, clamped, in each 128-bit half: the blue, green and red
// bytes of its four pixels, then the red bytes again.
inline __m256i colour_bytes(const Colours &c) {
    const __m256i bg = _mm256_packs_epi32(rounded_below_255(c.b), rounded_below_255(c.g));
    const __m256i r = rounded_below_255(c.r);
    return _mm256_max_epu8(_mm256_packus_epi16(bg, _mm256_packs_epi32(r, r)), _mm256_set1_epi8(1));
}

template <uint32_t depth>
void convert_row(const float *y, const float *u, const float *v, uint32_t width, uint8_t *out) {
    const uint32_t vector_pixels = width / 8 * 8;
    for (uint32_t x = 0; x < vector_pixels; x += 8) {
        const Colours c = convert8(y + x, u + x / 2, v + x / 2);
        if constexpr (depth == 16) {
            const __m256i b = colour_words(c.b), g = colour_words(c.g), r = colour_words(c.r);
            const __m256i w = _mm256_or_si256(
                _mm256_srli_epi32(b, 3), _mm256_or_si256(_mm256_slli_epi32(_mm256_srli_epi32(g, 3), 5),
                                                         _mm256_slli_epi32(_mm256_srli_epi32(r, 3), 10)));
            // Packed within each half, then the halves' low quarters joined.
            const __m128i words = _mm256_castsi256_si128(_mm256_permute4x64_epi64(_mm256_packs_epi32(w, w), 0x08));
            __m128i *p = reinterpret_cast<__m128i *>(out + 2 * x);
            const __m128i kept = _mm_and_si128(_mm_loadu_si128(p), _mm_set1_epi16(static_cast<int16_t>(0x8000)));
            _mm_storeu_si128(p, _mm_or_si128(words, kept));
        } else if constexpr (depth == 32) {
            // Blue, green, red and a zero byte per pixel.
            const __m256i bgr0 = _mm256_shuffle_epi8(
                colour_bytes(c), _mm256_setr_epi8(0, 4, 8, -1, 1, 5, 9, -1, 2, 6, 10, -1, 3, 7, 11, -1, 0, 4, 8, -1,
                                                  1, 5, 9, -1, 2, 6, 10, -1, 3, 7, 11, -1));
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + 4 * x), bgr0);
        } else {
            // Each half's twelve bytes at its bottom. Before the row's last
            // group, each half stored whole: the next store covers the four
            // bytes past them. The last group's halves joined first, so that
            // nothing past the row's pixels is written.
            const __m256i lanes = _mm256_shuffle_epi8(
                colour_bytes(c), _mm256_setr_epi8(0, 4, 8, 1, 5, 9, 2, 6, 10, 3, 7, 11, -1, -1, -1, -1, 0, 4, 8, 1,
                                                  5, 9, 2, 6, 10, 3, 7, 11, -1, -1, -1, -1));
            if (x + 8 < vector_pixels) {
                _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 3 * x), _mm256_castsi256_si128(lanes));
                _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 3 * x + 12), _mm256_extracti128_si256(lanes, 1));
            } else {
                const __m256i joined = _mm256_permutevar8x32_epi32(lanes, _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 7, 7));
                _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 3 * x), _mm256_castsi256_si128(joined));
                _mm_storel_epi64(reinterpret_cast<__m128i *>(out + 3 * x + 16), _mm256_extracti128_si256(joined, 1));
            }
        }
    }
    convert_row_tail<depth>(y, u, v, vector_pixels, width, out);
}
}  // namespace avx2
MORVEL_END_AVX2

using RowConverter = void (*)(const float *, const float *, const float *, uint32_t, uint8_t *);

RowConverter row_converter(uint32_t depth, SimdLevel level) {
    if (level == SimdLevel::kAvx2)
        return depth == 16 ? avx2::convert_row<16> : depth == 24 ? avx2::convert_row<24> : avx2::convert_row<32>;
    return depth == 16 ? sse2::convert_row<16> : depth == 24 ? sse2::convert_row<24> : sse2::convert_row<32>;
}

void convert_row_ref(uint32_t depth, const float *y, const float *u, const float *v, uint32_t width, uint8_t *out) {
    for (uint32_t x = 0; x < width; ++x) {
        const PixelBgr p = convert_pixel(y[x], u[x / 2], v[x / 2]);
        store_pixel(out + x * (depth / 8), depth, p.b, p.g, p.r);
    }
}

template <typename Convert>
void write_rows(const CoefficientPlanes &planes, int32_t plane_rows, const Target &t, FieldRows rows, Convert convert) {
    const int32_t count = rows_to_write(plane_rows, t, rows);
    const size_t y_stride = t.width;
    const size_t c_stride = (t.width + 1) / 2;
    for (int32_t i = 0; i < count; ++i)
        convert(planes.y + i * y_stride, planes.u + i * c_stride, planes.v + i * c_stride, t.width,
                picture_row(t, rows.first_row + i * rows.row_step));
}

}  // namespace

uint8_t clamp_colour(float value) {
    return ClampTable[static_cast<size_t>(round_colour(value) + 256)];
}

PixelBgr convert_pixel(float y, float u, float v) {
    const float e = (y + kLumaOffset) * kLumaGain;
    const float blue = e + kUToBlue * u;
    const float green = e - kUToGreen * u - kVToGreen * v;
    const float red = e + kVToRed * v;
    return {clamp_colour(blue), clamp_colour(green), clamp_colour(red)};
}

void write_bitmap(const CoefficientPlanes &planes, int32_t plane_rows, uint32_t depth, const BITMAPINFOHEADER &header,
                  void *bits, FieldRows rows) {
    Target t;
    if (!make_target(depth, header, bits, t)) return;
    write_rows(planes, plane_rows, t, rows, row_converter(t.depth, best_simd_level()));
}

void write_bitmap_with(const CoefficientPlanes &planes, int32_t plane_rows, uint32_t depth,
                       const BITMAPINFOHEADER &header, void *bits, FieldRows rows, SimdLevel level) {
    Target t;
    if (!make_target(depth, header, bits, t)) return;
    write_rows(planes, plane_rows, t, rows, row_converter(t.depth, level));
}

void write_bitmap_ref(const CoefficientPlanes &planes, int32_t plane_rows, uint32_t depth,
                      const BITMAPINFOHEADER &header, void *bits, FieldRows rows) {
    Target t;
    if (!make_target(depth, header, bits, t)) return;
    write_rows(planes, plane_rows, t, rows,
               [&](const float *y, const float *u, const float *v, uint32_t width, uint8_t *out) {
                   convert_row_ref(t.depth, y, u, v, width, out);
               });
}

void repeat_rows_below(uint32_t depth, const BITMAPINFOHEADER &header, void *bits) {
    Target t;
    if (!make_target(depth, header, bits, t)) return;
    const uint32_t pixel_bytes = t.width * (t.depth / 8);
    for (int32_t r = 0; r + 1 < static_cast<int32_t>(t.height); r += 2) {
        uint8_t *dst = picture_row(t, r);
        const uint8_t *src = picture_row(t, r + 1);
        if (t.depth == 16) {
            for (uint32_t i = 0; i < pixel_bytes; i += 2) {
                dst[i] = src[i];
                dst[i + 1] = static_cast<uint8_t>((src[i + 1] & 0x7Fu) | (dst[i + 1] & 0x80u));
            }
        } else {
            std::memcpy(dst, src, pixel_bytes);
        }
    }
}

}  // namespace morvel
