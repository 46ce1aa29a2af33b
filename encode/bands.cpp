// Band geometry, statistics, synthesis gains and quantisation.
#include "encode/bands.h"

#include <algorithm>
#include <cmath>

#include "format/layout.h"

namespace morvel::encode {

namespace {

enum Orientation { kDiagonal = 0, kHorizontal = 1, kVertical = 2 };

int band_orientation(int band) {
    return ((band - 3) / 3) % 3;
}

}  // namespace

BandRect band_rect(const FieldGeometry &g, int band) {
    const SubbandDescriptor &d = g.layout.bands[band];
    BandRect r;
    r.component = d.component;
    r.level = d.level;
    r.coded = d.level >= g.omitted_levels;
    if (r.coded) r = {r.component, r.level, d.x, d.y, d.width, d.height, true};
    return r;
}

void extract_band(const FieldPlanes &planes, const FieldGeometry &geometry, int band, std::vector<float> &out) {
    const BandRect r = band_rect(geometry, band);
    out.resize(static_cast<size_t>(r.count()));
    const std::vector<float> &plane = r.component == 0 ? planes.y : r.component == 1 ? planes.u : planes.v;
    const int32_t stride = r.component == 0 ? planes.width : planes.chroma_width();
    for (int32_t j = 0; j < r.height && r.coded; ++j) {
        const float *src = plane.data() + static_cast<size_t>(r.y + j) * stride + r.x;
        std::copy(src, src + r.width, out.begin() + static_cast<size_t>(j) * r.width);
    }
}

namespace {

// Energy of the response, at the finest line, of a unit coefficient that
// sits in the high (or low) part of the coarsest of `splits` nested splits
// and then passes through the low parts of all finer ones.
double line_gain(int splits, bool high) {
    if (splits == 0) return 1.0;
    constexpr int32_t kFinest = 768;  // long enough that no response reaches an edge
    std::vector<double> line(kFinest, 0.0), out(kFinest, 0.0);
    int32_t n = kFinest >> (splits - 1);
    const int32_t low = (n + 1) / 2;
    line[high ? low + (n - low) / 2 : low / 2] = 1.0;
    for (;;) {
        synthesize_line_model(line.data(), out.data(), n);
        std::copy(out.begin(), out.begin() + n, line.begin());
        if (n == kFinest) break;
        n *= 2;
    }
    double energy = 0.0;
    for (double x : line) energy += x * x;
    return energy;
}

struct GainTable {
    double gain[6][kBands];
};

GainTable compute_gains() {
    GainTable t{};
    for (int d = 0; d <= 5; ++d) {
        for (int band = 0; band < kBands; ++band) {
            const int level = band_level(band);
            if (level < d) continue;
            // Splits along the width: levels d..level (level 0 splits only the
            // width); along the height: levels max(d, 1)..level.
            const int first_column_split = std::max(d, 1);
            double rows_gain, columns_gain;
            if (level == 5) {
                rows_gain = line_gain(5 - d, false);
                columns_gain = line_gain(std::max(0, 5 - first_column_split), false);
            } else if (level == 0) {
                rows_gain = line_gain(1, true);
                columns_gain = 1.0;
            } else {
                const int o = band_orientation(band);
                rows_gain = line_gain(level - d + 1, o != kVertical);
                columns_gain = line_gain(level - first_column_split + 1, o != kHorizontal);
            }
            t.gain[d][band] = rows_gain * columns_gain;
        }
    }
    return t;
}

}  // namespace

double band_synthesis_gain(int band, int32_t omitted_levels) {
    static const GainTable table = compute_gains();
    return table.gain[std::clamp(omitted_levels, 0, 5)][band];
}

double component_error_weight(int component) {
    constexpr double kLumaGain = 1.164, kUToBlue = 2.018, kUToGreen = 0.391, kVToGreen = 0.813, kVToRed = 1.596;
    switch (component) {
        case 0:
            return kLumaGain * kLumaGain;
        case 1:
            return 2.0 * (kUToBlue * kUToBlue + kUToGreen * kUToGreen) / 3.0;
        default:
            return 2.0 * (kVToGreen * kVToGreen + kVToRed * kVToRed) / 3.0;
    }
}

uint16_t bin_width_q8(double width) {
    const double q = std::floor(width * 256.0 + 0.5);
    return static_cast<uint16_t>(std::clamp(q, 1.0, 65535.0));
}

namespace {

// 0 where the common scale is `fine` or less, 1 from kChromaShareCoarseScale
// on, log-linear in between.
double coarseness(double scale, double fine = kChromaShareFineScale) {
    return std::clamp(std::log(scale / fine) / std::log(kChromaShareCoarseScale / fine), 0.0, 1.0);
}

// The factor of a luma band's width at a common scale.
double luma_share_at(const LumaShare &share, int band, double scale) {
    const int level = band_level(band);
    double factor = 1.0;
    if (level == 0)
        factor = share.along_lines;
    else if (level <= 2 && band_orientation(band) == kVertical)
        factor = share.across_lines;
    return factor == 1.0 ? 1.0 : std::pow(factor, coarseness(scale, kLumaShareFineScale));
}

}  // namespace

double chroma_share_at(const ChromaShare &share, double scale) {
    if (share.fine == share.coarse) return share.fine;
    return share.fine * std::pow(share.coarse / share.fine, coarseness(scale));
}

std::array<uint16_t, kBands> quality_bin_widths(double quality, int32_t omitted_levels, const ChromaShare &share,
                                                const LumaShare &luma) {
    return unclamped_quality_bin_widths(std::clamp(quality, 0.0, 100.0), omitted_levels, share, luma);
}

std::array<uint16_t, kBands> unclamped_quality_bin_widths(double quality, int32_t omitted_levels,
                                                          const ChromaShare &share, const LumaShare &luma) {
    // A factor of 10 in the common scale for every 30 steps: quality 20
    // gives 100 (a fraction of a bit per pixel on photographs), 50 gives 10
    // (about 1.3), 80 gives 1, and 100 a scale of 0.2, where the decoder's
    // 8-bit output limits the picture more than the quantiser.
    const double scale = std::pow(10.0, (80.0 - quality) / 30.0);
    const double chroma = chroma_share_at(share, scale);
    std::array<uint16_t, kBands> widths{};
    for (int band = 0; band < kBands; ++band) {
        const double weight = component_error_weight(band % 3) * band_synthesis_gain(band, omitted_levels);
        double width = weight > 0.0 ? scale / std::sqrt(weight) : 0.0;
        if (band % 3 != 0 && band < 39 && chroma != 1.0) width *= chroma;
        if (band % 3 == 0) width *= luma_share_at(luma, band, scale);
        widths[band] = weight > 0.0 ? bin_width_q8(width) : 0;
    }
    return widths;
}

}  // namespace morvel::encode
