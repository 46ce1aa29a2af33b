// The synthesis passes: the worked responses, the vectorised passes against
// the plain ones, the pass schedule, and what a pass must not touch.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "decode/convert.h"
#include "encode/analysis.h"
#include "reconstruct/synthesis.h"
#include "reconstruct/synthesis_kernels.h"
#include "tests/support/simd.h"

namespace {

using morvel::test::random_floats;
using morvel::test::same_bits;
using morvel::test::supported_levels;

using morvel::DecoderState;
using morvel::SynthesisScratch;

TEST(Synthesis, ConstantLowHalfGivesTheConstantAtOddPositions) {
    auto scratch = std::make_unique<SynthesisScratch>();
    for (int32_t n : {4, 5, 12, 13, 720}) {
        std::vector<float> line(static_cast<size_t>(n), 0.0f);
        const float c = 10.0f;
        for (int32_t k = 0; k < (n + 1) / 2; ++k) line[static_cast<size_t>(k)] = c;
        morvel::synthesis_kernels().rows(*scratch, line.data(), n, 1, n);
        for (int32_t j = 0; j < n; ++j) {
            const float expected = j % 2 ? c : (1.115086f - 2 * 0.057544f) * c;
            EXPECT_NEAR(line[static_cast<size_t>(j)], expected, 1e-5f) << "n " << n << " position " << j;
        }
    }
}

TEST(Synthesis, HighImpulseGivesTheTaps) {
    auto scratch = std::make_unique<SynthesisScratch>();
    std::vector<float> line(20, 0.0f);
    line[10 + 4] = 1.0f;  // h[4]
    morvel::synthesis_kernels().rows(*scratch, line.data(), 20, 1, 20);
    const float taps[9] = {0.053498f,  0.033728f,  -0.156446f, -0.533728f, 1.205898f,
                           -0.533728f, -0.156446f, 0.033728f,  0.053498f};
    for (int j = 0; j < 20; ++j) {
        const float expected = (j >= 5 && j <= 13) ? taps[j - 5] : 0.0f;
        EXPECT_EQ(line[static_cast<size_t>(j)], expected) << "position " << j;
    }
}

TEST(Synthesis, MirroredMarginsReflectAsOftenAsNeeded) {
    // n = 4: position 3 reads s[7], two reflections away: s[1].
    EXPECT_EQ(morvel::mirror_position(7, 4), 1);
    EXPECT_EQ(morvel::mirror_position(-3, 4), 3);
    // Odd n: s[n + i] = s[n - 2 - i].
    for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(morvel::mirror_position(13 + i, 13), 11 - i);
    // Lines of 2 and 3: period 2(n - 1).
    const int32_t two[] = {0, 1, 0, 1, 0, 1, 0, 1, 0};             // positions -4 .. 4
    const int32_t three[] = {0, 1, 2, 1, 0, 1, 2, 1, 0, 1, 2, 1};  // -4 .. 7
    for (int32_t m = -4; m <= 4; ++m) EXPECT_EQ(morvel::mirror_position(m, 2), two[m + 4]) << m;
    for (int32_t m = -4; m <= 7; ++m) EXPECT_EQ(morvel::mirror_position(m, 3), three[m + 4]) << m;
}

TEST(Synthesis, ShortLinesOfTwoAndThreeUseTheRepeatedMirror) {
    auto scratch = std::make_unique<SynthesisScratch>();
    // n = 2: s = (l, h, l, h, ...) on both sides.
    std::vector<float> two = {3.0f, 5.0f};
    morvel::synthesis_kernels().rows(*scratch, two.data(), 2, 1, 2);
    const float l = 3.0f, h = 5.0f;
    float even = 1.115086f * l;
    even = even + -0.533728f * (h + h);
    even = even + -0.057544f * (l + l);
    even = even + 0.033728f * (h + h);
    float odd = 1.205898f * h;
    odd = odd + 0.591272f * (l + l);
    odd = odd + -0.156446f * (h + h);
    odd = odd + -0.091272f * (l + l);
    odd = odd + 0.053498f * (h + h);
    EXPECT_EQ(two[0], even);
    EXPECT_EQ(two[1], odd);
    // A line of one sample stays as it is.
    float one = 7.25f;
    morvel::synthesis_kernels().rows(*scratch, &one, 1, 1, 1);
    morvel::synthesis_kernels().columns(*scratch, &one, 1, 1, 1);
    EXPECT_EQ(one, 7.25f);
}

// What the samples of a line look like.
enum class Samples {
    wide,     // finite values over many binades, so that a change of operation order would show
    sparse,   // high halves of +0 in runs of every length, a few values and -0 among them
    quiet,    // high halves all +0 in eight lines of every sixteen and the last eight, the others sparse
    special,  // +-0, +-inf, NaN, subnormal and huge values among the wide ones
};
constexpr Samples kSampleKinds[] = {Samples::wide, Samples::sparse, Samples::quiet, Samples::special};

const char *samples_name(Samples kind) {
    const char *names[] = {"wide", "sparse", "quiet", "special"};
    return names[static_cast<int>(kind)];
}

// Sample i of a line of n, line `line` of `lines`, whose samples are of the
// kind.
float line_sample(Samples kind, int32_t line, int32_t lines, int32_t i, int32_t n, std::mt19937 &rng) {
    if (kind == Samples::quiet) {
        if (i >= (n + 1) / 2 && (line % 16 < 8 || line >= lines - 8)) return 0.0f;
        kind = Samples::sparse;
    }
    const uint32_t bits = rng();
    const int roll = static_cast<int>(bits % 100);
    // Mantissa and sign from the low bits, a binade from -20 to 20 above them.
    const float wide = std::ldexp(static_cast<float>(static_cast<int32_t>(bits >> 8 & 0xFFFFFF) - 0x800000) / 0x800000,
                                  static_cast<int>(bits >> 26 & 63) % 41 - 20);
    if (kind == Samples::sparse) {
        if (i < (n + 1) / 2) return roll < 10 ? 0.0f : roll < 15 ? -0.0f : wide;
        // Zero runs as long as the line allows, broken by single samples.
        return roll < 85 ? 0.0f : roll < 92 ? -0.0f : wide;
    }
    if (kind == Samples::special) {
        // x86's own NaN: every NaN the passes can make has these bits.
        const float nan = std::bit_cast<float>(0xFFC00000u);
        const float specials[] = {0.0f, -0.0f, INFINITY, -INFINITY, nan, 1e-40f, -3e-39f, 3.0e38f, -2.5e38f};
        if (roll < 18) return specials[roll / 2];
    }
    return wide;
}

// Fast and plain passes over the same region of a larger plane, every line
// length the decoder can meet, with column counts that fill the column
// groups and leave remainders, regions starting at every float offset from a
// vector boundary, in every instruction set, for each kind of samples; the
// row passes of two levels at once against the plain row pass run twice.
// The buffer ends where the last line does, so that a read past it shows
// under the sanitizers; a write anywhere outside the lines changes the
// buffer.
TEST(Synthesis, FastPassesMatchTheReferenceBitForBit) {
    auto fast_scratch = std::make_unique<SynthesisScratch>();
    auto ref_scratch = std::make_unique<SynthesisScratch>();
    const morvel::SynthesisKernels ref_passes = morvel::synthesis_kernels_ref();
    enum class Pass { columns, rows, rows_twice };
    std::mt19937 rng(20240601);
    for (const morvel::SimdLevel level : supported_levels()) {
        const morvel::SynthesisKernels fast_passes = morvel::synthesis_kernels_for(level);
        for (int32_t n = 1; n <= morvel::kMaxSynthesisLine; ++n) {
            const size_t offset = static_cast<size_t>(n % 8);
            for (const Samples kind : kSampleKinds) {
                // 1 to 71 (wide) or 23 lines: full groups and remainders.
                const int32_t lines = kind == Samples::wide ? 1 + (n * 7) % 71 : 1 + (n * 5) % 23;
                // Columns: a lines x n region; rows: n x lines.
                for (const Pass pass : {Pass::columns, Pass::rows, Pass::rows_twice}) {
                    const bool columns = pass == Pass::columns;
                    const int32_t stride = columns ? lines + 3 + n % 5 : n + n % 3;
                    const int32_t region_rows = columns ? n : lines;
                    const int32_t row_length = columns ? lines : n;
                    std::vector<float> input(offset + static_cast<size_t>(stride) * (region_rows - 1) + row_length);
                    for (float &x : input) x = line_sample(Samples::wide, 0, 1, 0, 1, rng);
                    for (int32_t line = 0; line < lines; ++line) {
                        for (int32_t i = 0; i < n; ++i) {
                            const int32_t at = columns ? line + i * stride : line * stride + i;
                            input[offset + static_cast<size_t>(at)] = line_sample(kind, line, lines, i, n, rng);
                        }
                    }
                    std::vector<float> fast = input, ref = input;
                    float *const f = fast.data() + offset;
                    float *const r = ref.data() + offset;
                    if (pass == Pass::columns) {
                        fast_passes.columns(*fast_scratch, f, lines, n, stride);
                        ref_passes.columns(*ref_scratch, r, lines, n, stride);
                    } else if (pass == Pass::rows) {
                        fast_passes.rows(*fast_scratch, f, n, lines, stride);
                        ref_passes.rows(*ref_scratch, r, n, lines, stride);
                    } else {
                        fast_passes.rows_twice(*fast_scratch, f, n, lines, stride);
                        ref_passes.rows_twice(*ref_scratch, r, n, lines, stride);
                    }
                    const char *pass_names[] = {"columns", "rows", "rows twice"};
                    ASSERT_TRUE(same_bits(fast, ref))
                        << morvel::simd_name(level) << ", " << pass_names[static_cast<int>(pass)] << ", length " << n
                        << ", " << samples_name(kind) << " samples";
                }
            }
        }
    }
}

TEST(Synthesis, PassesTouchOnlyTheirLines) {
    auto scratch = std::make_unique<SynthesisScratch>();
    std::mt19937 rng(7);
    const int32_t stride = 50, rows = 40;
    const std::vector<float> input = random_floats(static_cast<size_t>(stride * rows), rng);
    for (const morvel::SynthesisKernels &passes : {morvel::synthesis_kernels(), morvel::synthesis_kernels_ref()}) {
        std::vector<float> columns = input, row_pass = input;
        passes.columns(*scratch, columns.data(), 21, 30, stride);
        passes.rows(*scratch, row_pass.data(), 33, 30, stride);
        for (int32_t r = 0; r < rows; ++r) {
            for (int32_t c = 0; c < stride; ++c) {
                const size_t k = static_cast<size_t>(r * stride + c);
                if (r >= 30 || c >= 21) {
                    EXPECT_EQ(columns[k], input[k]) << r << "," << c;
                }
                if (r >= 30 || c >= 33) {
                    EXPECT_EQ(row_pass[k], input[k]) << r << "," << c;
                }
            }
        }
    }
    std::vector<float> untouched = input;
    morvel::synthesis_kernels().columns(*scratch, untouched.data(), 0, 30, stride);
    morvel::synthesis_kernels().rows(*scratch, untouched.data(), 30, -1, stride);
    EXPECT_TRUE(same_bits(untouched, input));
}

// A prepared state with planes of its own (in a buffer the size of the
// decoder's plane buffer).
// The planes point into the buffer: fill it in place, never reassign it.
struct PlaneFixture {
    std::unique_ptr<DecoderState> state = std::make_unique<DecoderState>();
    std::vector<float> buffer = std::vector<float>(morvel::kPlaneBufferFloats, 0.0f);
    morvel::CoefficientPlanes planes{};

    PlaneFixture(uint32_t width, uint32_t height) {
        EXPECT_EQ(morvel::prepare_for_picture(*state, width, height), 0);
        const int32_t n = state->plane_geometry.plane_size;
        planes = {buffer.data(), buffer.data() + n, buffer.data() + 2 * n};
    }
    int32_t omitted_levels() const { return state->geometry.omitted_levels; }
    int32_t chroma_width() const { return (state->plane_geometry.width + 1) / 2; }
    void inverse_transform() { morvel::inverse_transform(state->layout, omitted_levels(), state->synthesis, planes); }
};

TEST(InverseTransform, FiveOmittedLevelsLeaveThePlanesUnchanged) {
    PlaneFixture f(23, 16);
    ASSERT_EQ(f.omitted_levels(), 5);
    std::mt19937 rng(3);
    const std::vector<float> input = random_floats(f.buffer.size(), rng);
    std::copy(input.begin(), input.end(), f.buffer.begin());
    f.inverse_transform();
    EXPECT_TRUE(same_bits(f.buffer, input));
}

// Whole schedules, the full-resolution ones among them (whose last two row
// passes run together), at sizes even and odd in both directions, each plane
// filled as the decoder fills it: wide samples in the low bands, sparse ones
// in the bands of the two finest levels.
TEST(InverseTransform, FastMatchesTheReferenceOverWholePlanes) {
    const uint32_t sizes[][2] = {{720, 576}, {45, 31},   {6, 6},     {6, 600}, {800, 600},
                                 {101, 37},  {799, 599}, {385, 289}, {640, 480}, {7, 7}};
    std::mt19937 rng(11);
    for (const morvel::SimdLevel level : supported_levels()) {
        for (const auto &size : sizes) {
            PlaneFixture fast(size[0], size[1]), ref(size[0], size[1]);
            const int32_t *W = fast.state->layout.level_widths;
            const int32_t *H = fast.state->layout.level_heights;
            const int32_t d = fast.omitted_levels();
            const int32_t rows = fast.state->plane_geometry.plane_rows;
            // The bands of levels d and d + 1 lie outside the low part that
            // level d + 1 splits off.
            for (int32_t c = 0; c < 3; ++c) {
                float *plane = fast.buffer.data() + c * fast.state->plane_geometry.plane_size;
                const int32_t shift = c == 0 ? 0 : 1;  // chroma widths are one entry along
                const int32_t width = W[d + shift];
                const int32_t low_width = d <= 3 ? W[d + 2 + shift] : width;
                const int32_t low_rows = d <= 3 ? H[d + 1] : rows;
                for (int32_t r = 0; r < rows; ++r) {
                    for (int32_t x = 0; x < width; ++x) {
                        const bool fine = x >= low_width || r >= low_rows;
                        plane[r * width + x] = line_sample(fine ? Samples::sparse : Samples::wide, 0, 1, 1, 2, rng);
                    }
                }
            }
            std::copy(fast.buffer.begin(), fast.buffer.end(), ref.buffer.begin());
            morvel::inverse_transform(morvel::synthesis_kernels_for(level), fast.state->layout, fast.omitted_levels(),
                                      fast.state->synthesis, fast.planes);
            morvel::inverse_transform_ref(ref.state->layout, ref.omitted_levels(), ref.state->synthesis, ref.planes);
            EXPECT_TRUE(same_bits(fast.buffer, ref.buffer)) << morvel::simd_name(level) << " " << size[0] << "x"
                                                            << size[1];
        }
    }
}

// The encoder's forward transform of the planes, in place.
void analyse_planes(PlaneFixture &f) {
    const int32_t w = f.state->plane_geometry.width, rows = f.state->plane_geometry.plane_rows;
    const size_t luma = static_cast<size_t>(w) * rows, chroma = static_cast<size_t>(f.chroma_width()) * rows;
    morvel::encode::FieldPlanes planes;
    planes.resize(w, rows);
    std::copy_n(f.planes.y, luma, planes.y.begin());
    std::copy_n(f.planes.u, chroma, planes.u.begin());
    std::copy_n(f.planes.v, chroma, planes.v.begin());
    morvel::encode::forward_transform(planes, morvel::encode::make_field_geometry(w, rows, f.omitted_levels()));
    std::copy(planes.y.begin(), planes.y.end(), f.planes.y);
    std::copy(planes.u.begin(), planes.u.end(), f.planes.u);
    std::copy(planes.v.begin(), planes.v.end(), f.planes.v);
}

// A smooth picture taken apart by the encoder's forward transform comes back:
// the schedule runs every level in the right order over the right regions,
// and only those (the storage after the planes' regions keeps its values).
TEST(InverseTransform, UndoesTheForwardTransformAtEverySize) {
    const uint32_t sizes[][2] = {{720, 576}, {720, 486}, {360, 288}, {180, 122}, {90, 61},
                                 {45, 36},   {23, 16},   {6, 6},     {7, 600},   {800, 7}};
    for (const auto &size : sizes) {
        PlaneFixture f(size[0], size[1]);
        const int32_t w = f.state->plane_geometry.width, rows = f.state->plane_geometry.plane_rows;
        const int32_t cw = f.chroma_width();
        for (float &x : f.buffer) x = -1234.5f;
        for (int32_t r = 0; r < rows; ++r) {
            for (int32_t c = 0; c < w; ++c) f.planes.y[r * w + c] = 60.0f * std::sin(0.05f * c + 0.03f * r);
            for (int32_t c = 0; c < cw; ++c) {
                f.planes.u[r * cw + c] = 30.0f * std::cos(0.07f * c - 0.02f * r);
                f.planes.v[r * cw + c] = 0.1f * c - 0.2f * r;
            }
        }
        const std::vector<float> picture = f.buffer;
        analyse_planes(f);
        if (f.omitted_levels() < 5) {
            ASSERT_FALSE(same_bits(picture, f.buffer));
        }
        f.inverse_transform();
        double worst = 0;
        for (size_t k = 0; k < picture.size(); ++k) {
            const double e = std::fabs(static_cast<double>(picture[k]) - f.buffer[k]);
            worst = e > worst ? e : worst;
        }
        EXPECT_LT(worst, 0.01) << size[0] << "x" << size[1];
    }
}

}  // namespace
