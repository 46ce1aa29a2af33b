// Subband layout.
#include "format/layout.h"

namespace morvel {
namespace {

constexpr int32_t half_up(int32_t n) {
    return (n + 1) / 2;
}

void place(SubbandDescriptor &band, int32_t x, int32_t y, int32_t width, int32_t height) {
    band.x = static_cast<uint16_t>(x);
    band.y = static_cast<uint16_t>(y);
    band.width = static_cast<uint16_t>(width);
    band.height = static_cast<uint16_t>(height);
}

}  // namespace

void build_subband_layout(const PlaneGeometry &planes, int32_t omitted_levels, SubbandLayout &layout) {
    const int32_t d = omitted_levels;
    const int32_t w = planes.width;

    // The entries before W[d] and H[h0] describe levels that are left out;
    // zero keeps them from holding the previous request's sizes.
    int32_t *W = layout.level_widths;
    int32_t *H = layout.level_heights;
    for (int k = 0; k < 7; ++k) W[k] = 0;
    for (int k = 0; k < 5; ++k) H[k] = 0;
    W[d] = w;
    for (int32_t k = d; k < 6; ++k) W[k + 1] = half_up(W[k]);
    // Level 0 splits the width only, so the first halving of the rows
    // belongs to level 1.
    const int32_t h0 = d >= 1 ? d - 1 : 0;
    H[h0] = planes.plane_rows;
    for (int32_t k = h0; k < 4; ++k) H[k + 1] = half_up(H[k]);

    for (int n = 0; n < kBandCount; ++n) {
        SubbandDescriptor &band = layout.bands[n];
        place(band, kUnplacedBand, kUnplacedBand, kUnplacedBand, kUnplacedBand);
        band.level = band_level(n);
        band.component = static_cast<uint16_t>(n % 3);
        band.plane_offset = band.component * planes.plane_size;
        band.stride = band.component == 0 ? w : half_up(w);
    }

    for (int32_t g = d; g <= 5; ++g) {
        for (int c = 0; c < 3; ++c) {
            // Chroma is half as wide: its regions are one index further along W.
            const int s = c == 0 ? 0 : 1;
            if (g == 0) {
                place(layout.bands[c], W[1 + s], 0, W[s] - W[1 + s], H[0]);
            } else if (g == 5) {
                place(layout.bands[39 + c], 0, 0, W[5 + s], H[4]);
            } else {
                const int32_t a = W[g + s], b = W[g + 1 + s], p = H[g - 1], q = H[g];
                const int first = 3 + 9 * (g - 1) + c;
                place(layout.bands[first], b, q, a - b, p - q);  // diagonal
                place(layout.bands[first + 3], b, 0, a - b, q);  // horizontal
                place(layout.bands[first + 6], 0, q, b, p - q);  // vertical
            }
        }
    }
    layout.band_count = kBandCount;
}

}  // namespace morvel
