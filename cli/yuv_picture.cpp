/*
 * Converts, crops and scales pictures held as float Y, U and V planes on their way to the encoder.
 * Crop and fit build a new picture and carry over the source's chroma layout and interlaced flag,
 * so they work before or after to_422. The view describes its chroma rows by chroma_width() and is
 * meant for 4:2:2, so a 4:4:4 picture goes through to_422 first.
 */
#include "cli/yuv_picture.h"

#include <algorithm>

#include "encode/colour.h"
#include "pictures/picture_file.h"

namespace morvel::cli {
namespace {

// Rows first, first + step, ... of a plane of `width` samples a row.
template <typename Sample>
struct Rows {
    // Not owned: the plane must outlive this view. With step 2, first 0 or 1 picks one field; with
    // step 1 the rows are the whole plane.
    Sample *plane;
    int width;
    int first;
    int step;
    Sample *row(int i) const { return plane + static_cast<std::size_t>(first + i * step) * width; }
};

// Area averaging of the source rows into the output rows, columns first, as
// fit_picture does.
void resample(const Rows<const float> &in, int in_rows, const Rows<float> &out, int out_rows,
              const std::vector<encode::FitSpan> &xs, const std::vector<encode::FitSpan> &ys) {
    // Holds the rows already scaled across but not yet down. Its rows count within the field, from
    // 0 to in_rows - 1, so the spans in ys must index field rows too, not rows of the whole plane.
    std::vector<double> columns(static_cast<std::size_t>(out.width) * in_rows);
    for (int r = 0; r < in_rows; ++r) {
        const float *src = in.row(r);
        for (int x = 0; x < out.width; ++x) {
            double acc = 0.0;
            for (std::size_t i = 0; i < xs[x].weights.size(); ++i) acc += xs[x].weights[i] * src[xs[x].first + i];
            columns[static_cast<std::size_t>(r) * out.width + x] = acc;
        }
    }
    for (int r = 0; r < out_rows; ++r) {
        float *dst = out.row(r);
        for (int x = 0; x < out.width; ++x) {
            double acc = 0.0;
            for (std::size_t i = 0; i < ys[r].weights.size(); ++i)
                acc += ys[r].weights[i] * columns[(ys[r].first + i) * out.width + x];
            dst[x] = static_cast<float>(acc);
        }
    }
}

}  // namespace

// The view points into this picture's vectors, so resizing or replacing the picture leaves it
// dangling.
encode::YuvView YuvPicture::view() const {
    return {
        y.data(), u.data(), v.data(), width, height, static_cast<size_t>(width), static_cast<size_t>(chroma_width())};
}

void reshape_yuv_picture(YuvPicture &p, int width, int height, bool full_chroma, bool interlaced) {
    p.width = width;
    p.height = height;
    p.full_chroma = full_chroma;
    p.interlaced = interlaced;
    // Sizes come after the fields above because chroma_width() reads width and full_chroma: a
    // width of 5 gives 3 chroma samples a row in 4:2:2, 5 in 4:4:4.
    p.y.resize(static_cast<std::size_t>(width) * height);
    p.u.resize(static_cast<std::size_t>(p.chroma_width()) * height);
    p.v.resize(p.u.size());
}

// New planes start at 0.0, which is mid-grey with neutral chroma on this scale.
YuvPicture blank_yuv_picture(int width, int height, bool full_chroma, bool interlaced) {
    YuvPicture p;
    reshape_yuv_picture(p, width, height, full_chroma, interlaced);
    return p;
}

void to_422(YuvPicture &p) {
    if (!p.full_chroma) return;
    YuvPicture out = blank_yuv_picture(p.width, p.height, false, p.interlaced);
    // The luma moves over before the loop because pair_chroma_row is given the rows of out.y, and
    // p.y holds nothing usable until p is replaced at the end.
    out.y = std::move(p.y);
    const std::size_t w = static_cast<std::size_t>(p.width), cw = static_cast<std::size_t>(out.chroma_width());
    for (int r = 0; r < p.height; ++r)
        encode::pair_chroma_row(out.y.data() + r * w, p.u.data() + r * w, p.v.data() + r * w, p.width,
                                out.u.data() + r * cw, out.v.data() + r * cw);
    p = std::move(out);
}

YuvPicture crop_yuv_picture(const YuvPicture &p, int width, int height) {
    int left = (p.width - width) / 2;
    int top = (p.height - height) / 2;
    // Cutting 710 columns from 720 gives left 5, lowered to 4 so that chroma starts at sample 2
    // with whole pairs.
    if (!p.full_chroma) left &= ~1;
    if (p.interlaced) top &= ~1;
    YuvPicture out = blank_yuv_picture(width, height, p.full_chroma, p.interlaced);
    const int chroma_left = p.full_chroma ? left : left / 2;
    const std::size_t cw = static_cast<std::size_t>(out.chroma_width());
    for (int r = 0; r < height; ++r) {
        const std::size_t src = static_cast<std::size_t>(top + r);
        std::copy_n(p.y.begin() + src * p.width + left, width, out.y.begin() + r * static_cast<std::size_t>(width));
        std::copy_n(p.u.begin() + src * p.chroma_width() + chroma_left, cw, out.u.begin() + r * cw);
        std::copy_n(p.v.begin() + src * p.chroma_width() + chroma_left, cw, out.v.begin() + r * cw);
    }
    return out;
}

YuvPicture fit_yuv_picture(const YuvPicture &p, int width, int height, bool field_by_field) {
    YuvPicture out = blank_yuv_picture(width, height, p.full_chroma, p.interlaced);
    // Source samples per output sample, one value for both directions; what the output does not
    // cover is split evenly between the two sides.
    const double scale = encode::fit_scale(p.width, p.height, width, height);
    const double left = (p.width - scale * width) / 2.0;
    const std::vector<encode::FitSpan> xs = encode::fit_spans(p.width, scale, left, width);
    // A chroma sample of 4:2:2 spans two pixels, so its grid starts at half
    // the luma's offset at the same scale.
    const std::vector<encode::FitSpan> chroma_xs =
        p.full_chroma ? xs : encode::fit_spans(p.chroma_width(), scale, left / 2.0, out.chroma_width());
    // A single source row or an odd output height is scaled in one pass even when fields are asked
    // for.
    const int fields = field_by_field && p.height >= 2 && height % 2 == 0 ? 2 : 1;
    for (int f = 0; f < fields; ++f) {
        // Rounds up for the first field: 5 rows split into 3 and 2. With one field it is the full
        // height.
        const int in_rows = (p.height - f + fields - 1) / fields;
        const int out_rows = (height - f + fields - 1) / fields;
        const std::vector<encode::FitSpan> ys =
            encode::fit_spans(in_rows, scale, (in_rows - scale * out_rows) / 2.0, out_rows);
        const auto plane = [&](const std::vector<float> &in, std::vector<float> &to, int in_width, int out_width,
                               const std::vector<encode::FitSpan> &columns) {
            // The same first row and step on both sides keep each output field made from its own
            // source field.
            resample({in.data(), in_width, f, fields}, in_rows, {to.data(), out_width, f, fields}, out_rows, columns,
                     ys);
        };
        plane(p.y, out.y, p.width, width, xs);
        plane(p.u, out.u, p.chroma_width(), out.chroma_width(), chroma_xs);
        plane(p.v, out.v, p.chroma_width(), out.chroma_width(), chroma_xs);
    }
    return out;
}

}  // namespace morvel::cli
