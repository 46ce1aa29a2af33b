// The encoder's forward analysis against the decoder's own synthesis: line
// by line at every length the decoder can see, over whole planes at the sizes
// that exercise each level count; the vectorised passes against the plain
// lines; and the band gains the quantiser weights bands by.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "encode/analysis.h"
#include "encode/analysis_kernels.h"
#include "encode/bands.h"
#include "format/geometry.h"
#include "format/layout.h"
#include "reconstruct/synthesis.h"
#include "reconstruct/synthesis_kernels.h"
#include "tests/support/simd.h"

namespace {

using morvel::test::random_floats;
using morvel::test::same_bits;
using morvel::test::supported_levels;

using namespace morvel::encode;

float max_abs(const std::vector<float> &v) {
    float m = 0.0f;
    for (float x : v) m = std::max(m, std::fabs(x));
    return m;
}

// Synthesis of the analysis gives every line back to float precision: the
// error stays within a few units in the last place of the line's largest
// sample, at every length from 1 to 800 (lines of 1 stay as they are; 2 and 3
// use the repeated mirror).
TEST(EncodeAnalysis, LineRoundTripAtEveryLength) {
    auto scratch = std::make_unique<morvel::SynthesisScratch>();
    std::mt19937 rng(97);
    std::uniform_real_distribution<float> sample(-128.0f, 128.0f);
    for (int32_t n = 1; n <= morvel::kMaxSynthesisLine; ++n) {
        std::vector<float> line(n);
        for (float &x : line) x = sample(rng);
        std::vector<float> coded = line;
        analyze_line(coded.data(), n, 1);
        std::vector<float> rows = coded, columns = coded;
        morvel::synthesis_kernels().rows(*scratch, rows.data(), n, 1, n);
        morvel::synthesis_kernels().columns(*scratch, columns.data(), 1, n, 1);
        const float tolerance = 8.0f * std::numeric_limits<float>::epsilon() * max_abs(line);
        for (int32_t i = 0; i < n; ++i) {
            ASSERT_NEAR(rows[i], line[i], tolerance) << "length " << n << " sample " << i;
            ASSERT_NEAR(columns[i], line[i], tolerance) << "length " << n << " sample " << i;
        }
        if (n == 1) {
            EXPECT_EQ(coded[0], line[0]);
        }
    }
}

// A constant line has no high-pass content and keeps its value in the low
// part (the low-pass filter passes a constant unchanged).
TEST(EncodeAnalysis, ConstantLineGoesToTheLowPart) {
    for (int32_t n : {2, 3, 4, 7, 20, 721}) {
        std::vector<float> line(n, 37.5f);
        analyze_line(line.data(), n, 1);
        const int32_t low = (n + 1) / 2;
        for (int32_t i = 0; i < n; ++i) EXPECT_NEAR(line[i], i < low ? 37.5f : 0.0f, 1e-3f) << n << " " << i;
    }
}

// Fast passes and plain lines over the same random region of a larger plane,
// every line length, column counts that fill the column block and leave
// remainders, regions at every float offset from a vector boundary, in every
// instruction set; nothing outside the region's lines changes.
TEST(EncodeAnalysis, FastPassesMatchThePlainLinesBitForBit) {
    std::mt19937 rng(20240611);
    auto scratch = std::make_unique<AnalysisScratch>();
    const AnalysisKernels ref_passes = analysis_kernels_ref();
    for (const morvel::SimdLevel level : supported_levels()) {
        const AnalysisKernels fast_passes = analysis_kernels_for(level);
        for (int32_t n = 1; n <= morvel::kMaxSynthesisLine; ++n) {
            const int32_t lines = 1 + (n * 7) % 71;
            const int32_t stride = lines + 3 + n % 5;
            const size_t offset = static_cast<size_t>(n % 8);
            for (int direction = 0; direction < 2; ++direction) {
                const int32_t region_rows = direction == 0 ? n : lines;
                const int32_t row_stride = direction == 0 ? stride : n + 2;
                const int32_t region_columns = direction == 0 ? lines : n;
                const size_t total = static_cast<size_t>(row_stride) * static_cast<size_t>(region_rows + 1) + offset;
                const std::vector<float> input = random_floats(total, rng);
                std::vector<float> fast = input, ref = input;
                if (direction == 0) {
                    fast_passes.columns(*scratch, fast.data() + offset, lines, n, row_stride);
                    ref_passes.columns(*scratch, ref.data() + offset, lines, n, row_stride);
                } else {
                    fast_passes.rows(*scratch, fast.data() + offset, n, lines, row_stride);
                    ref_passes.rows(*scratch, ref.data() + offset, n, lines, row_stride);
                }
                ASSERT_TRUE(same_bits(fast, ref)) << morvel::simd_name(level) << ", "
                                                  << (direction == 0 ? "columns" : "rows") << ", length " << n;
                for (size_t k = 0; k < total; ++k) {
                    const bool inside = k >= offset && (k - offset) % row_stride < static_cast<size_t>(region_columns) &&
                                        (k - offset) / row_stride < static_cast<size_t>(region_rows);
                    if (!inside) {
                        ASSERT_EQ(fast[k], input[k]) << "length " << n << " index " << k;
                    }
                }
            }
        }
    }
}

struct PlaneCase {
    int32_t width, height;
};

class EncodeTransformRoundTrip : public ::testing::TestWithParam<PlaneCase> {};

// forward_transform followed by the decoder's inverse_transform gives the
// planes back, at sizes with every number of left-out levels and with the
// short lines of a side of 6.
TEST_P(EncodeTransformRoundTrip, PlanesComeBack) {
    const PlaneCase c = GetParam();
    morvel::PictureGeometry geometry;
    ASSERT_EQ(morvel::select_geometry(c.width, c.height, geometry), 0);
    const int32_t rows = geometry.full_frame ? (c.height + 1) / 2 : c.height;
    morvel::SubbandLayout layout;
    morvel::build_subband_layout({c.width, rows, c.width * rows}, geometry.omitted_levels, layout);
    auto scratch = std::make_unique<morvel::SynthesisScratch>();

    FieldPlanes planes;
    planes.resize(c.width, rows);
    std::mt19937 rng(c.width * 1000 + c.height);
    std::uniform_real_distribution<float> sample(-100.0f, 100.0f);
    for (auto *p : {&planes.y, &planes.u, &planes.v})
        for (float &x : *p) x = sample(rng);
    const FieldPlanes original = planes;

    const FieldGeometry g = make_field_geometry(c.width, rows, geometry.omitted_levels);
    forward_transform(planes, g);
    morvel::CoefficientPlanes cp{planes.y.data(), planes.u.data(), planes.v.data()};
    morvel::inverse_transform(layout, geometry.omitted_levels, *scratch, cp);
    for (int k = 0; k < 3; ++k) {
        const std::vector<float> &a = k == 0 ? planes.y : k == 1 ? planes.u : planes.v;
        const std::vector<float> &b = k == 0 ? original.y : k == 1 ? original.u : original.v;
        float worst = 0.0f;
        for (size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::fabs(a[i] - b[i]));
        EXPECT_LT(worst, 2e-4f) << "component " << k;
    }
}

// The fast schedule in every instruction set gives the plain lines' bits over
// whole planes.
TEST_P(EncodeTransformRoundTrip, FastTransformMatchesThePlainOne) {
    const PlaneCase c = GetParam();
    morvel::PictureGeometry geometry;
    ASSERT_EQ(morvel::select_geometry(c.width, c.height, geometry), 0);
    const int32_t rows = geometry.full_frame ? (c.height + 1) / 2 : c.height;
    FieldPlanes planes;
    planes.resize(c.width, rows);
    std::mt19937 rng(c.width * 7 + c.height);
    for (auto *p : {&planes.y, &planes.u, &planes.v}) *p = random_floats(p->size(), rng);
    const FieldGeometry g = make_field_geometry(c.width, rows, geometry.omitted_levels);
    FieldPlanes ref = planes;
    forward_transform(analysis_kernels_ref(), ref, g);
    for (const morvel::SimdLevel level : supported_levels()) {
        FieldPlanes fast = planes;
        forward_transform(analysis_kernels_for(level), fast, g);
        EXPECT_TRUE(same_bits(fast.y, ref.y) && same_bits(fast.u, ref.u) && same_bits(fast.v, ref.v))
            << morvel::simd_name(level);
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, EncodeTransformRoundTrip,
                         ::testing::Values(PlaneCase{720, 576}, PlaneCase{720, 288}, PlaneCase{360, 288},
                                           PlaneCase{180, 144}, PlaneCase{45, 31}, PlaneCase{23, 16}, PlaneCase{6, 6},
                                           PlaneCase{6, 100}, PlaneCase{7, 7}, PlaneCase{799, 599}, PlaneCase{800, 600},
                                           PlaneCase{33, 9}));

// The gain the quantiser weights each band by is the energy that a unit
// coefficient of the band puts into the picture through the decoder's own
// synthesis (checked at the band's centre, away from the mirrored edges).
TEST(EncodeBandGains, MatchTheDecodersImpulseResponses) {
    for (int32_t d : {0, 1}) {
        const int32_t width = d == 0 ? 720 : 360, rows = 288;
        morvel::SubbandLayout layout;
        morvel::build_subband_layout({width, rows, width * rows}, d, layout);
        auto scratch = std::make_unique<morvel::SynthesisScratch>();
        const FieldGeometry g = make_field_geometry(width, rows, d);
        for (int band = 0; band < kBands; ++band) {
            const BandRect r = band_rect(g, band);
            if (!r.coded) continue;
            FieldPlanes planes;
            planes.resize(width, rows);
            std::vector<float> &plane = r.component == 0 ? planes.y : r.component == 1 ? planes.u : planes.v;
            const int32_t stride = r.component == 0 ? width : planes.chroma_width();
            plane[static_cast<size_t>(r.y + r.height / 2) * stride + r.x + r.width / 2] = 1.0f;
            morvel::CoefficientPlanes cp{planes.y.data(), planes.u.data(), planes.v.data()};
            morvel::inverse_transform(layout, d, *scratch, cp);
            double energy = 0.0;
            for (float x : plane) energy += double{x} * x;
            EXPECT_NEAR(band_synthesis_gain(band, d), energy, 0.01 * energy) << "band " << band << " d " << d;
        }
    }
}

}  // namespace
