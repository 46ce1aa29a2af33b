// The picture encoder: colour conversion, field split, analysis, quantisation
// and the field's words in decoding order.
#include "encode/encoder.h"

#include <algorithm>
#include <cmath>

#include "encode/band_statistics.h"
#include "encode/field_writer.h"
#include "encode/quantiser.h"
#include "encode/rd_quantiser.h"
#include "format/field.h"
#include "format/geometry.h"

namespace morvel::encode {

namespace {

// Rows first_row, first_row + step, ... of the view, as a field.
void yuv_to_field(const YuvView &p, int32_t first_row, int32_t step, FieldPlanes &planes) {
    // Source rows lie a stride apart, while the field's rows are packed at exactly the plane's
    // width, so each row is copied on its own. The row number is widened to size_t before it is
    // multiplied by the stride.
    const int32_t cw = planes.chroma_width();
    for (int32_t r = 0; r < planes.rows; ++r) {
        const size_t src_row = static_cast<size_t>(first_row + r * step);
        std::copy_n(p.y + src_row * p.y_stride, planes.width, planes.y.begin() + static_cast<size_t>(r) * planes.width);
        std::copy_n(p.u + src_row * p.chroma_stride, cw, planes.u.begin() + static_cast<size_t>(r) * cw);
        std::copy_n(p.v + src_row * p.chroma_stride, cw, planes.v.begin() + static_cast<size_t>(r) * cw);
    }
}

// The field's bands go into `field`, whose vectors a caller may hand in again
// for the next picture.
void analyse(FieldPlanes &planes, int32_t omitted_levels, AnalysedField &field) {
    // The order is fixed: the transform needs the geometry, and the bands are cut out of planes
    // that the transform has already changed in place. Afterwards the planes hold no samples any
    // more.
    field.geometry = make_field_geometry(planes.width, planes.rows, omitted_levels);
    forward_transform(planes, field.geometry);
    for (int band = 0; band < kBands; ++band) {
        extract_band(planes, field.geometry, band, field.bands[band]);
        // A band the geometry marks as not coded gets the statistic 0, so that the array holds no
        // value left over from an earlier picture in a reused field.
        field.statistics[band] = band_rect(field.geometry, band).coded ? band_statistic(field.bands[band], band) : 0;
    }
}

// The part shared by the RGB and the Y, U, V input: fill(planes, first_row, row_step) is all that
// differs between them. A refused size returns before layout, fields or planes are touched.
template <typename Fill>
EncodeStatus analyse_with(int32_t width, int32_t height, Fill fill, FieldPlanes &planes,
                          std::vector<AnalysedField> &fields, PictureLayout &layout) {
    const std::optional<PictureLayout> l = picture_layout(width, height);
    if (!l) return EncodeStatus::kBadSize;
    layout = *l;
    // Resizing without clearing keeps the band vectors of fields that stay, so their room serves
    // the next picture.
    fields.resize(static_cast<size_t>(layout.fields));
    // Every sample of the planes is filled for each field: what they held
    // before does not matter.
    for (int32_t f = 0; f < layout.fields; ++f) {
        // Both fields of a frame have the same size, and so may the picture before, so the planes
        // are usually resized for a first picture or a new size alone.
        if (planes.width != width || planes.rows != layout.field_rows) planes.resize(width, layout.field_rows);
        // The first field of a full frame holds rows 1, 3, 5, ...: the decoder
        // puts its plane row i at picture row 2i + 1.
        if (layout.full_frame)
            fill(planes, f == 0 ? 1 : 0, 2);
        else
            fill(planes, 0, 1);
        // The bands are taken out into the field's own vectors here, which leaves the planes free
        // to be filled for the next field.
        analyse(planes, layout.omitted_levels, fields[static_cast<size_t>(f)]);
    }
    return EncodeStatus::kOk;
}

// Writes the analysed fields one after the other into a single word stream, all at the same bin
// widths. The vectors in out are emptied first, so a caller can pass the same picture object
// again.
EncodeStatus encode_fields(const std::vector<AnalysedField> &fields, const PictureLayout &layout,
                           const EncoderSettings &settings, EncoderScratch &scratch, EncodedPicture &out) {
    out.layout = layout;
    out.words.clear();
    out.fields.clear();
    // Explicit widths replace the quality's altogether: neither the quality nor the chroma and
    // luma shares then have a say.
    const BandWidths widths = settings.bin_widths
                                  ? *settings.bin_widths
                                  : settings_bin_widths(settings, settings.quality, layout);
    // The first field must be coded before the second, because its coded values and final widths
    // in scratch.first are what the second is moved toward. The second gets no place for its own
    // values, as no further field is decided with it.
    if (decides_fields_together(settings, layout)) {
        CodedValues &first = scratch.first;
        out.fields.push_back(write_field(fields[0], widths, settings, scratch, out.words, &first));
        out.fields.push_back(
            write_field(fields[1], widths, settings, scratch, out.words, nullptr, {&fields[0], &first}));
        return EncodeStatus::kOk;
    }
    for (const AnalysedField &field : fields)
        out.fields.push_back(write_field(field, widths, settings, scratch, out.words));
    return EncodeStatus::kOk;
}

}  // namespace

// Negative sizes are turned away before the casts to unsigned, where -1 would become 4294967295.
// For a full frame the rows are halved rounding up: 480 picture rows give two fields of 240.
std::optional<PictureLayout> picture_layout(int32_t width, int32_t height) {
    PictureGeometry geometry;
    if (width < 0 || height < 0 ||
        select_geometry(static_cast<uint32_t>(width), static_cast<uint32_t>(height), geometry) != 0)
        return std::nullopt;
    PictureLayout l;
    l.width = width;
    l.height = height;
    l.omitted_levels = geometry.omitted_levels;
    l.full_frame = geometry.full_frame;
    l.fields = l.full_frame ? 2 : 1;
    l.field_rows = l.full_frame ? (height + 1) / 2 : height;
    return l;
}

EncodeStatus analyse_picture(const RgbView &picture, FieldPlanes &planes, std::vector<AnalysedField> &fields,
                             PictureLayout &layout) {
    // The width is clamped at 0 before it becomes a size_t, since a negative one would turn into a
    // huge row length. Such a width passes this test and is then refused as kBadSize by the
    // layout. A width of 640 needs row_bytes of at least 1920.
    if (!picture.pixels || picture.row_bytes < 3 * static_cast<size_t>(std::max(picture.width, 0)))
        return EncodeStatus::kBadInput;
    return analyse_with(
        picture.width, picture.height,
        [&](FieldPlanes &field, int32_t first, int32_t step) { rgb_to_field(picture, first, step, field); }, planes,
        fields, layout);
}

EncodeStatus analyse_picture(const YuvView &picture, FieldPlanes &planes, std::vector<AnalysedField> &fields,
                             PictureLayout &layout) {
    // The chroma columns are rounded up, so that the last pixel of an odd row has a sample: 5
    // pixels need 3. The strides are compared in floats, not bytes.
    const size_t cw = static_cast<size_t>(std::max(picture.width, 0) + 1) / 2;
    if (!picture.y || !picture.u || !picture.v || picture.y_stride < static_cast<size_t>(std::max(picture.width, 0)) ||
        picture.chroma_stride < cw)
        return EncodeStatus::kBadInput;
    return analyse_with(
        picture.width, picture.height,
        [&](FieldPlanes &field, int32_t first, int32_t step) { yuv_to_field(picture, first, step, field); }, planes,
        fields, layout);
}

namespace {

// The view's type selects the analyse_picture overload. When the analysis fails, out keeps what it
// held before.
template <typename View>
EncodeStatus encode_view(const View &picture, const EncoderSettings &settings, EncoderScratch &scratch,
                         EncodedPicture &out) {
    PictureLayout layout;
    const EncodeStatus status = analyse_picture(picture, scratch.planes, scratch.fields, layout);
    if (status != EncodeStatus::kOk) return status;
    // The fields passed here lie in the same scratch that is handed on for writing, so the writing
    // stage must leave scratch.fields alone; it works in first, moved and band.
    return encode_fields(scratch.fields, layout, settings, scratch, out);
}

}  // namespace

EncodeStatus encode_picture(const RgbView &picture, const EncoderSettings &settings, EncoderScratch &scratch,
                            EncodedPicture &out) {
    return encode_view(picture, settings, scratch, out);
}

EncodeStatus encode_picture(const YuvView &picture, const EncoderSettings &settings, EncoderScratch &scratch,
                            EncodedPicture &out) {
    return encode_view(picture, settings, scratch, out);
}

EncodeStatus encode_picture(const RgbView &picture, const EncoderSettings &settings, EncodedPicture &out) {
    // All working room is allocated for this call and freed at its end, so a caller coding many
    // pictures does better with the overload that takes a scratch.
    EncoderScratch scratch;
    return encode_view(picture, settings, scratch, out);
}

EncodeStatus encode_picture(const YuvView &picture, const EncoderSettings &settings, EncodedPicture &out) {
    EncoderScratch scratch;
    return encode_view(picture, settings, scratch, out);
}

ChromaShare chroma_share(const EncoderSettings &settings) {
    // Under kPsnr the perceptual setting is ignored and a default-constructed share is used.
    return settings.tune == Tune::kPsnr ? ChromaShare{} : settings.perceptual.chroma;
}

LumaShare luma_share(const EncoderSettings &settings, const PictureLayout &layout) {
    // The default share also applies to a picture of one field, whatever the tune.
    return settings.tune == Tune::kPsnr || !layout.full_frame ? LumaShare{} : settings.perceptual.luma;
}

BandWidths settings_bin_widths(const EncoderSettings &settings, double quality, const PictureLayout &layout) {
    // The quality is the argument, not settings.quality, so a caller can try several qualities
    // with the same settings.
    return quality_bin_widths(quality, layout.omitted_levels, chroma_share(settings), luma_share(settings, layout));
}

bool decides_fields_together(const EncoderSettings &settings, const PictureLayout &layout) {
    // A coherence of 0 would move nothing, and a starting level of 6 lies past the coarsest band,
    // so in both cases the fields are written independently.
    return settings.tune == Tune::kPerceptual && layout.full_frame && layout.fields == 2 &&
           settings.perceptual.coherence > 0.0 && settings.perceptual.coherent_levels_from <= 5;
}

namespace {

// The second field's coefficients of one band moved toward the first field's
// coded values: by `coherence` of the first field's error where the two
// coefficients agree, less as they part, not at all once they differ by a bin
// width. Where they agree the two fields then round alike.
void toward_partner(const std::vector<float> &first, const std::vector<int16_t> &first_values, uint16_t first_width,
                    const std::vector<float> &second, uint16_t width, float coherence, std::vector<float> &out) {
    // Widths are in 1/256 units, so a first_width of 512 makes each coded value worth 2.0. The
    // second width is a divisor and must not be 0, and the first field's two vectors must be as
    // long as second; write_field checks this before calling.
    const float step = static_cast<float>(first_width) / 256.0f;
    const float inverse = 256.0f / static_cast<float>(width);
    out.resize(second.size());
    for (size_t k = 0; k < second.size(); ++k) {
        // With both widths 256 and coherence 1, a first coefficient of 10.4 coded as 10 has the
        // error 0.4. A second coefficient of 10.6 differs by 0.2 of a bin, so the agreement is 0.8
        // and it moves by 0.32 to 10.28, now nearer to 10 than to 11.
        const float error = first[k] - static_cast<float>(first_values[k]) * step;
        const float agreement = std::max(0.0f, 1.0f - std::fabs(first[k] - second[k]) * inverse);
        out[k] = second[k] - coherence * agreement * error;
    }
}

}  // namespace

FieldReport write_field(const AnalysedField &field, const BandWidths &widths, const EncoderSettings &settings,
                        EncoderScratch &scratch, std::vector<uint32_t> &words, CodedValues *coded_values,
                        const FieldPartner &partner) {
    std::vector<float> &moved = scratch.moved;
    FieldReport report;
    // Words are appended behind whatever the vector already holds, so the field's start is noted
    // now and its length is found from it at the end.
    report.first_word = words.size();
    report.statistics = field.statistics;
    FieldHeaderFields header;
    header.marker = settings.marker;
    header.header_value = settings.header_value;
    std::copy(settings.header_words.begin(), settings.header_words.end(), header.header_words);
    BitWriter header_words;
    write_field_header(header_words, header);
    const std::vector<uint32_t> header_out = finished_words(header_words);
    words.insert(words.end(), header_out.begin(), header_out.end());
    // Bands are written in decoding order, but widths, statistics and the report are indexed by
    // band number, hence the two indices p and band.
    for (int p = 0; p < kBands; ++p) {
        const int band = DECODE_ORDER[p];
        // The first band follows the field header directly; a delimiter stands before each later
        // one and is counted in that band's band_words.
        if (p > 0) words.push_back(DELIMITER_WORD);
        CodedBand coded;
        if (field.bands[band].empty()) {
            // A level the decoder leaves out at this size: only its header is read.
            code_sparse_band({}, band % 3, 0, settings.coding, scratch.band.coder, coded);
        } else {
            // A band that no coding can keep free of false delimiters is
            // quantised a hair coarser and tried again.
            uint16_t width = widths[band];
            // The same level test decides which bands of a first field keep their values and which
            // bands of a second field are moved.
            const bool together = band_level(band) >= settings.perceptual.coherent_levels_from;
            const std::vector<float> *coefficients = &field.bands[band];
            // Setting partner.field promises that partner.coded is set too, as it is read without
            // a test of its own. A width of 0 on either side means there is no step to measure by,
            // and unequal lengths cannot be paired; the band is then coded from its own
            // coefficients.
            if (together && partner.field && partner.coded->widths[band] != 0 && width != 0 &&
                partner.field->bands[band].size() == coefficients->size() &&
                partner.coded->values[band].size() == coefficients->size()) {
                toward_partner(partner.field->bands[band], partner.coded->values[band], partner.coded->widths[band],
                               *coefficients, width, static_cast<float>(settings.perceptual.coherence), moved);
                coefficients = &moved;
            }
            std::vector<int16_t> *values = together && coded_values ? &coded_values->values[band] : nullptr;
            constexpr int kWidenings = 8;
            // Up to nine codings are tried: a width of 300 can rise to 308. Width 0 asks for an
            // absent band, which widening would turn into a coded one, and 0xFFFF would wrap round
            // to 0. If the last try fails too, the band goes out absent.
            for (int attempt = 0;; ++attempt) {
                const bool ok = code_field_band(*coefficients, band, width, settings, scratch.band, coded, values);
                report.recodings += coded.recodings;
                if (ok || attempt == kWidenings || width == 0 || width == 0xFFFF) break;
                ++width;
            }
        }
        // The width comes from the coded band, since the loop may have widened the one asked for.
        // The second field needs this final width to turn the first field's values back into
        // coefficients.
        report.bin_widths[band] = coded.bin_width;
        if (coded_values) coded_values->widths[band] = coded.bin_width;
        report.band_codes[band] = coded.band_code;
        report.band_words[band] = static_cast<uint32_t>(coded.words.size() + (p > 0 ? 1 : 0));
        words.insert(words.end(), coded.words.begin(), coded.words.end());
    }
    // This counts the header words and all bands with their delimiters.
    report.word_count = words.size() - report.first_word;
    return report;
}

bool code_field_band(const std::vector<float> &coefficients, int band, uint16_t width, const EncoderSettings &settings,
                     BandScratch &scratch, CodedBand &out, std::vector<int16_t> *dense) {
    // Band numbers run through the three components in turn, so the remainder by 3 gives the
    // component.
    const int component = band % 3;
    BandScan &scan = scratch.scan;
    scan_band(coefficients.data(), static_cast<int32_t>(coefficients.size()), width,
              static_cast<float>(settings.rounding), scan);
    // Without a lambda the scan's rounded values are coded as they stand, and a width of 0 leaves
    // nothing to weigh, so both skip the search for a mode.
    if (settings.lambda <= 0.0 || width == 0) {
        const SparseBand rounded{scan.count, scan.position.data(), scan.value.data(), scan.nonzero(), true};
        return code_sparse_band(rounded, component, width, settings.coding, scratch.coder, out);
    }
    const DecisionSettings decisions{settings.lambda, settings.effort, settings.coding.modes,
                                     settings.coding.end_of_band};
    // The search leaves one or two candidates, and the coder reports in out.band_code which mode
    // it wrote.
    BandChoice choices[2];
    const int n = choose_band_coding(scan, component, decisions, scratch.decisions, scratch.coder, choices);
    const bool ok = code_band_choices(choices, n, component, width, settings.coding, scratch.coder, out);
    if (dense) {
        // The choice the coder took: the first whose mode it wrote.
        dense->assign(coefficients.size(), 0);
        // With two candidates, a written code that is not the first one's mode means the second
        // was taken: if choices[0] has mode 0 and the code is kBandCodeMode1, k is 1. For an
        // absent band k is not used.
        const int k = n == 2 && out.band_code != kBandCodeAbsent &&
                              out.band_code != (choices[0].mode == 0 ? kBandCodeMode0 : kBandCodeMode1)
                          ? 1
                          : 0;
        // The choice lists values with their positions, so they are scattered over the zeros
        // assigned above; an absent band stays all zeros at full length, which keeps the length
        // check in write_field satisfied.
        if (out.band_code != kBandCodeAbsent && choices[k].values.value)
            for (size_t i = 0; i < choices[k].values.entries; ++i)
                (*dense)[choices[k].values.position[i]] = choices[k].values.value[i];
    }
    return ok;
}

}  // namespace morvel::encode
