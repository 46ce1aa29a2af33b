// The planes as integer samples. One loop for every size of sample, in
// single precision as the colour conversion computes; the clamp comes before
// the rounding, so that every float (NaN and the infinities included) gives
// a defined sample.
#include "reconstruct/samples.h"

#include <cstring>

namespace morvel {
namespace {

struct Scale {
    float factor;  // 2^(bits - 8)
    float low;     // the lowest sample, less a half
    float high;    // the highest sample
};

Scale scale_of(uint32_t bits) {
    const float factor = static_cast<float>(1u << (bits - 8));
    return {factor, factor - 0.5f, 255.0f * factor - 1.0f};
}

// The clamps as selects that GCC vectorises only when it may evaluate the
// comparisons of every lane unconditionally; the values are the same.
#if defined(__GNUC__) && !defined(__clang__)
#define MORVEL_SELECTS_MAY_VECTORISE __attribute__((optimize("no-trapping-math")))
#else
#define MORVEL_SELECTS_MAY_VECTORISE
#endif

// Truncation of a value from the lowest sample less a half up: rounding half
// up. A NaN compares false both ways and takes the low end.
MORVEL_SELECTS_MAY_VECTORISE inline uint32_t scaled(float c, const Scale &s) {
    float v = (c + kSampleOffset) * s.factor;
    v = v > s.low ? v : s.low;
    v = v < s.high ? v : s.high;
    return static_cast<uint32_t>(v + 0.5f);
}

template <typename Sample>
MORVEL_SELECTS_MAY_VECTORISE void write_row(const float *in, uint32_t count, const Scale &s, Sample *out) {
    for (uint32_t x = 0; x < count; ++x) out[x] = static_cast<Sample>(scaled(in[x], s));
}

template <typename Sample>
void write_all(const CoefficientPlanes &planes, int32_t count, uint32_t width, const SamplePlanes &out,
               FieldRows rows) {
    const Scale s = scale_of(out.bits);
    const uint32_t chroma = (width + 1) / 2;
    for (int32_t i = 0; i < count; ++i) {
        const size_t r = static_cast<size_t>(rows.first_row + i * rows.row_step);
        write_row(planes.y + static_cast<size_t>(i) * width, width, s, static_cast<Sample *>(out.y) + r * out.y_stride);
        write_row(planes.u + static_cast<size_t>(i) * chroma, chroma, s,
                  static_cast<Sample *>(out.u) + r * out.u_stride);
        write_row(planes.v + static_cast<size_t>(i) * chroma, chroma, s,
                  static_cast<Sample *>(out.v) + r * out.v_stride);
    }
}

}  // namespace

uint32_t sample_of(float value, uint32_t bits) {
    return scaled(value, scale_of(bits));
}

void write_samples(const CoefficientPlanes &planes, int32_t plane_rows, uint32_t width, uint32_t height,
                   const SamplePlanes &out, FieldRows rows) {
    if (!is_sample_bits(out.bits) || rows.row_step <= 0 || rows.first_row < 0 ||
        static_cast<uint32_t>(rows.first_row) >= height)
        return;
    const int32_t fit = (static_cast<int32_t>(height) - 1 - rows.first_row) / rows.row_step + 1;
    const int32_t count = fit < plane_rows ? fit : plane_rows;
    if (out.bits == 8)
        write_all<uint8_t>(planes, count, width, out, rows);
    else
        write_all<uint16_t>(planes, count, width, out, rows);
}

void repeat_sample_rows_below(uint32_t width, uint32_t height, const SamplePlanes &out) {
    if (!is_sample_bits(out.bits)) return;
    const size_t bytes = out.bits == 8 ? 1 : 2;
    const size_t chroma = (width + 1) / 2;
    for (uint32_t r = 0; r + 1 < height; r += 2) {
        const auto repeat = [&](void *plane, size_t stride, size_t count) {
            uint8_t *p = static_cast<uint8_t *>(plane);
            std::memcpy(p + r * stride * bytes, p + (r + 1) * stride * bytes, count * bytes);
        };
        repeat(out.y, out.y_stride, width);
        repeat(out.u, out.u_stride, chroma);
        repeat(out.v, out.v_stride, chroma);
    }
}

}  // namespace morvel
