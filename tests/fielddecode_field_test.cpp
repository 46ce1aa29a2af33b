// The field decoding loop: fields written by the field writer are read into
// the planes their coefficients describe, at full and reduced sizes, and the
// decode path synthesises them afterwards; bands of omitted levels, absent
// bands and bin width 0; the precise failures; and the band steps themselves.
#include "fielddecode/field.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "decode/convert.h"
#include "decode/decoder_state.h"
#include "decode/picture.h"
#include "encode/field_writer.h"
#include "fielddecode/bit_reader.h"
#include "fielddecode/field_kernels.h"
#include "fielddecode/field_loop.h"
#include "format/geometry.h"
#include "format/layout.h"
#include "reconstruct/synthesis.h"
#include "tests/support/bit_streams.h"
#include "tests/support/simd.h"

namespace {

using morvel::CoefficientPlanes;
using morvel::DECODE_ORDER;
using morvel::DecoderState;
using morvel::FieldResult;
using morvel::FieldWriter;
using morvel::kBandCount;
using morvel::SubbandDescriptor;

// A state prepared as a decode request prepares it, with planes of its own.
struct Prepared {
    std::unique_ptr<DecoderState> state = std::make_unique<DecoderState>();
    std::vector<float> buffer;
    CoefficientPlanes planes{};
    morvel::BitReader reader{};

    Prepared(uint32_t width, uint32_t height) {
        DecoderState &s = *state;
        EXPECT_EQ(morvel::prepare_for_picture(s, width, height), 0);
        const int32_t n = s.plane_geometry.plane_size;
        buffer.assign(3 * static_cast<size_t>(n), 0.0f);
        planes = {buffer.data(), buffer.data() + n, buffer.data() + 2 * n};
        s.planes = planes;
        s.reader = &reader;
    }

    int32_t plane_size() const { return state->plane_geometry.plane_size; }
    int32_t omitted_levels() const { return state->geometry.omitted_levels; }
    const SubbandDescriptor &band(int32_t b) const { return state->layout.bands[b]; }
    bool decoded(int32_t b) const { return band(b).level >= omitted_levels(); }
    int32_t count(int32_t b) const { return decoded(b) ? band(b).width * band(b).height : 0; }

    FieldResult decode(const std::vector<uint32_t> &words) {
        morvel::reader_reset(reader, words.data(), static_cast<uint32_t>(words.size()));
        return morvel::decode_field(*state, planes);
    }
    // The field read, then synthesised, as the decode path runs it.
    FieldResult decode_and_synthesise(const std::vector<uint32_t> &words) {
        morvel::reader_reset(reader, words.data(), static_cast<uint32_t>(words.size()));
        return morvel::decode_field_planes(*state);
    }
};

// What a field says about each band, and the planes it must decode into.
struct BandContent {
    uint32_t code;
    uint32_t bin_width_q8;
    std::vector<int16_t> coefficients;
    bool end_of_band;
};

std::vector<BandContent> random_field_content(const Prepared &p, std::mt19937 &rng) {
    std::vector<BandContent> bands(kBandCount);
    const uint32_t codes[] = {129, 130, 131, 132, 143};
    for (int32_t b = 0; b < kBandCount; ++b) {
        BandContent &c = bands[static_cast<size_t>(b)];
        c.code = codes[rng() % 5];
        c.bin_width_q8 = rng() % 8 == 0 ? 0 : static_cast<uint32_t>(rng() % 0x10000);
        c.end_of_band = rng() % 2;
        // Omitted bands carry data too; the decoder must step over it.
        const int32_t n = p.decoded(b) ? p.count(b) : static_cast<int32_t>(rng() % 300);
        c.coefficients.resize(static_cast<size_t>(n));
        for (int16_t &v : c.coefficients) {
            const uint32_t r = rng() % 8;
            v = r < 4   ? 0
                : r < 7 ? static_cast<int16_t>(static_cast<int32_t>(rng() % 61) - 30)
                        : static_cast<int16_t>(static_cast<int32_t>(rng() % 4001) - 2000);
        }
        // Trailing zeros: the end-of-band symbol, or runs to the end.
        if (n > 0 && rng() % 2) std::fill(c.coefficients.begin() + n / 2, c.coefficients.end(), int16_t{0});
    }
    return bands;
}

std::vector<uint32_t> write_field(const std::vector<BandContent> &bands) {
    FieldWriter w;
    w.field_header();
    for (int32_t p = 0; p < kBandCount; ++p) {
        const BandContent &c = bands[static_cast<size_t>(DECODE_ORDER[p])];
        EXPECT_TRUE(w.band(c.code, c.bin_width_q8, c.coefficients.data(), static_cast<int32_t>(c.coefficients.size()),
                           c.end_of_band));
    }
    EXPECT_EQ(w.out.all_ones_data_words, 0);
    return w.words();
}

// The planes before synthesis: every decoded band scaled and in its place;
// other places keep what the planes held.
void place_expected(const Prepared &p, const std::vector<BandContent> &bands, std::vector<float> &buffer) {
    for (int32_t b = 0; b < kBandCount; ++b) {
        if (!p.decoded(b)) continue;
        const SubbandDescriptor &d = p.band(b);
        const BandContent &c = bands[static_cast<size_t>(b)];
        const float bin_width = static_cast<float>(c.bin_width_q8) / 256.0f;
        for (int32_t j = 0; j < d.height; ++j) {
            for (int32_t i = 0; i < d.width; ++i) {
                const int16_t q = c.code == 143 ? 0 : c.coefficients[static_cast<size_t>(j * d.width + i)];
                buffer[static_cast<size_t>(d.component * p.plane_size() + (d.y + j) * d.stride + d.x + i)] =
                    c.bin_width_q8 == 0 ? 0.0f : static_cast<float>(q) * bin_width;
            }
        }
    }
}

std::vector<float> expected_planes(const Prepared &p, const std::vector<BandContent> &bands, bool transform) {
    std::vector<float> buffer(p.buffer.size(), 0.0f);
    place_expected(p, bands, buffer);
    if (transform) {
        const int32_t n = p.plane_size();
        morvel::inverse_transform(p.state->layout, p.omitted_levels(), p.state->synthesis,
                                  {buffer.data(), buffer.data() + n, buffer.data() + 2 * n});
    }
    return buffer;
}

bool same_bits(const std::vector<float> &a, const std::vector<float> &b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

TEST(DecodeOrder, EveryBandOnceYFirstAndLast) {
    std::set<int32_t> seen(std::begin(DECODE_ORDER), std::end(DECODE_ORDER));
    EXPECT_EQ(seen.size(), 42u);
    EXPECT_EQ(*seen.begin(), 0);
    EXPECT_EQ(*seen.rbegin(), 41);
    for (int32_t p = 0; p < kBandCount; ++p) {
        const bool luma = p < 2 || p >= 30;
        EXPECT_EQ(DECODE_ORDER[p] % 3 == 0, luma) << "position " << p;
    }
}

// Sizes with every number of omitted levels, odd sizes, and the smallest,
// whose finest bands have no coefficients at all: the loop places the bands,
// the decode path then synthesises them.
TEST(DecodeField, WrittenFieldsDecodeIntoTheirPlanes) {
    struct Size {
        uint32_t width, height;
    };
    const Size sizes[] = {{720, 576}, {720, 486}, {360, 288}, {180, 122}, {90, 61},   {45, 36},
                          {23, 16},   {6, 6},     {7, 7},     {6, 100},   {799, 599}, {800, 600}};
    std::mt19937 rng(5);
    for (const Size &size : sizes) {
        Prepared p(size.width, size.height);
        const std::vector<BandContent> bands = random_field_content(p, rng);
        const FieldResult r = p.decode(write_field(bands));
        EXPECT_TRUE(r.ok) << size.width << "x" << size.height << " code " << r.code << " at " << r.band_position;
        EXPECT_EQ(r.code, 1);
        EXPECT_TRUE(same_bits(p.buffer, expected_planes(p, bands, false))) << size.width << "x" << size.height;
        EXPECT_TRUE(p.decode_and_synthesise(write_field(bands)).ok);
        EXPECT_TRUE(same_bits(p.buffer, expected_planes(p, bands, true))) << size.width << "x" << size.height;
    }
}

// Bands of omitted levels are neither read nor touched, but their headers
// are checked.
TEST(DecodeField, OmittedLevelsAreSkippedButTheirHeadersChecked) {
    Prepared p(23, 16);  // 5 levels left out: only the low bands decode
    ASSERT_EQ(p.omitted_levels(), 5);
    std::mt19937 rng(11);
    std::vector<BandContent> bands = random_field_content(p, rng);
    std::fill(p.buffer.begin(), p.buffer.end(), 0.0f);
    EXPECT_TRUE(p.decode(write_field(bands)).ok);
    EXPECT_TRUE(same_bits(p.buffer, expected_planes(p, bands, false)));

    bands[6].code = 133;  // the first band in the order, level 1
    const FieldResult r = p.decode(write_field(bands));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.code, morvel::BAD_BLOCK_HEADER);
    EXPECT_EQ(r.band_position, 0);
}

TEST(DecodeField, AbsentBandsAndBinWidthZeroLeaveZeros) {
    Prepared p(90, 72);
    std::mt19937 rng(17);
    std::vector<BandContent> bands = random_field_content(p, rng);
    for (BandContent &c : bands) {
        c.code = 129;
        c.bin_width_q8 = 256;
    }
    bands[39].code = 143;        // Y low band absent
    bands[40].bin_width_q8 = 0;  // U low band: symbols read, values zero
    for (int16_t &v : bands[40].coefficients) v = static_cast<int16_t>(-1 - static_cast<int32_t>(rng() % 500));
    // Earlier contents of the region must go, whatever they were.
    std::fill(p.buffer.begin(), p.buffer.end(), 3.0f);
    const FieldResult r = p.decode(write_field(bands));
    ASSERT_TRUE(r.ok);
    std::vector<float> expected(p.buffer.size(), 3.0f);
    place_expected(p, bands, expected);
    EXPECT_TRUE(same_bits(p.buffer, expected));
}

TEST(DecodeField, WordsAfterAnAbsentBandHeaderAreSkipped) {
    Prepared p(45, 36);
    FieldWriter w;
    w.field_header();
    for (int32_t k = 0; k < kBandCount; ++k) {
        w.band_header(143, 0);
        // Words up to the next delimiter, all-ones words before it included.
        if (DECODE_ORDER[k] != 39) continue;
        for (const uint32_t word : {0x12345678u, 0u, 0xFFFFFFFFu, 0xFFFFFFFFu}) w.word(word);
    }
    std::fill(p.buffer.begin(), p.buffer.end(), 1.0f);
    const FieldResult r = p.decode(w.words());
    EXPECT_TRUE(r.ok) << r.code << " at " << r.band_position;
    // Every band zeroed: the Y plane and the 23-column chroma planes.
    EXPECT_EQ(std::count(p.buffer.begin(), p.buffer.end(), 0.0f), 45 * 36 + 2 * 23 * 36);
}

TEST(DecodeField, AnythingAfterTheLastBandIsIgnored) {
    Prepared p(45, 36);
    std::mt19937 rng(23);
    const std::vector<BandContent> bands = random_field_content(p, rng);
    std::vector<uint32_t> words = write_field(bands);
    words.insert(words.end(), {0x12345678, morvel::DELIMITER_WORD, 0x9ABCDEF0});
    EXPECT_TRUE(p.decode(words).ok);
    EXPECT_TRUE(same_bits(p.buffer, expected_planes(p, bands, false)));
}

// The field fails at the first bad header, with its code and position, and
// the decode path runs no synthesis: the planes hold the bands placed so far.
TEST(DecodeField, FailuresNameTheHeaderAndSkipTheSynthesis) {
    Prepared p(400, 300);  // every level decodes
    ASSERT_EQ(p.omitted_levels(), 0);
    std::mt19937 rng(29);
    const std::vector<BandContent> bands = random_field_content(p, rng);
    const std::vector<uint32_t> good = write_field(bands);

    {  // a bad code in the 42nd header
        std::vector<BandContent> bad = bands;
        bad[3].code = 0;
        const FieldResult r = p.decode_and_synthesise(write_field(bad));
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.code, morvel::BAD_BLOCK_HEADER);
        EXPECT_EQ(r.band_position, 41);
        std::vector<BandContent> placed = bands;
        placed[3].code = 143;  // not placed: its region keeps the zeros it had
        EXPECT_TRUE(same_bits(p.buffer, expected_planes(p, placed, false)));
    }
    {  // the field header
        std::vector<uint32_t> words = good;
        words[1] = 0x42000000;
        FieldResult r = p.decode(words);
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.band_position, -1);
        words[1] = 0x40010000;
        EXPECT_EQ(p.decode(words).code, 0);
        EXPECT_EQ(p.decode(std::vector<uint32_t>(good.begin() + 1, good.end())).code, 0);
        EXPECT_EQ(p.decode(std::vector<uint32_t>(good.begin(), good.begin() + 4)).code, 0);
    }
    {  // the field ends where the header of position 10 is due
        FieldWriter w;
        w.field_header();
        for (int32_t k = 0; k < 10; ++k) {
            const BandContent &c = bands[static_cast<size_t>(DECODE_ORDER[k])];
            w.band(c.code, c.bin_width_q8, c.coefficients.data(), static_cast<int32_t>(c.coefficients.size()),
                   c.end_of_band);
        }
        const FieldResult r = p.decode(w.words());
        EXPECT_EQ(r.code, morvel::UNEXPECTED_EOF);
        EXPECT_EQ(r.band_position, 10);
    }
    {  // the delimiter before position 4 missing, after a band with data
        std::vector<BandContent> framed = bands;
        framed[static_cast<size_t>(DECODE_ORDER[3])].code = 129;
        std::vector<uint32_t> words = write_field(framed);
        size_t delimiters = 0;
        for (size_t k = 5; k < words.size(); ++k) {
            if (words[k] == morvel::DELIMITER_WORD && ++delimiters == 4) {
                words.erase(words.begin() + static_cast<std::ptrdiff_t>(k));
                break;
            }
        }
        const FieldResult r = p.decode(words);
        EXPECT_EQ(r.code, morvel::MISSING_DELIMITER);
        EXPECT_EQ(r.band_position, 4);
    }
}

// Data left beyond the word where a band's decoding stopped: the next header
// finds no delimiter.
TEST(DecodeField, LeftoverBandDataFailsTheNextHeader) {
    Prepared p(45, 36);  // levels 4 and 5 decode
    FieldWriter w;
    w.field_header();
    for (int32_t k = 0; k < kBandCount; ++k) {
        if (DECODE_ORDER[k] == 40) {
            // The band ends by its end-of-band symbol, and more words follow.
            w.band_header(131, 256);
            w.symbol(33);
            w.symbol(253);
            w.word(0x12345678);
        } else {
            w.band(143, 0, nullptr, 0);
        }
    }
    const FieldResult r = p.decode(w.words());
    EXPECT_EQ(r.code, morvel::MISSING_DELIMITER);
    EXPECT_EQ(DECODE_ORDER[r.band_position - 1], 40);
}

// Band data that stops early, at the end of the words or at the next
// delimiter, passes every framing check: the field decodes, and names the
// first band that was cut.
TEST(DecodeField, BandDataCutShortIsNamedWhileTheFieldDecodes) {
    Prepared p(200, 150);  // every level decodes
    std::mt19937 rng(41);
    std::vector<BandContent> bands = random_field_content(p, rng);
    for (BandContent &c : bands) {
        c.code = 129;
        c.bin_width_q8 = 256;
        std::fill(c.coefficients.begin(), c.coefficients.end(), int16_t{7});  // one word holds few symbols
    }
    const std::vector<uint32_t> whole = write_field(bands);
    const FieldResult r = p.decode(whole);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.truncated_band_position, -1);

    // The words of position 10 end one word early, and the last band's too.
    std::vector<uint32_t> words = whole;
    words.pop_back();
    size_t delimiters = 0;
    for (size_t k = 5; k < words.size(); ++k) {
        if (words[k] == morvel::DELIMITER_WORD && ++delimiters == 11) {
            words.erase(words.begin() + static_cast<std::ptrdiff_t>(k) - 1);
            break;
        }
    }
    const FieldResult cut = p.decode(words);
    EXPECT_TRUE(cut.ok) << cut.code << " at " << cut.band_position;
    EXPECT_EQ(cut.truncated_band_position, 10);

    // Only the last band cut short.
    const FieldResult last = p.decode(std::vector<uint32_t>(whole.begin(), whole.end() - 1));
    EXPECT_TRUE(last.ok);
    EXPECT_EQ(last.truncated_band_position, 41);
}

TEST(BandSteps, ScaleIsOneFloatMultiplyAndBinWidthZeroGivesPositiveZeros) {
    SubbandDescriptor band{};
    band.width = 5;
    band.height = 2;
    const int16_t c[10] = {-3, 0, 1, 32767, -32768, 7, -1, 2, 3, -4};
    float out[11];
    out[10] = 42.0f;
    morvel::scale_band(band, 1.0f / 3.0f, c, out);
    for (int k = 0; k < 10; ++k) EXPECT_EQ(out[k], static_cast<float>(c[k]) * (1.0f / 3.0f)) << k;
    EXPECT_EQ(out[10], 42.0f);
    morvel::scale_band(band, 0.0f, c, out);
    for (int k = 0; k < 10; ++k) EXPECT_FALSE(std::signbit(out[k])) << k;
    for (int k = 0; k < 10; ++k) EXPECT_EQ(out[k], 0.0f) << k;
}

TEST(BandSteps, PlaceAndZeroTouchOnlyTheBandsRegionInItsPlane) {
    Prepared p(400, 300);
    for (const int32_t b : {0, 1, 5, 29, 39, 41}) {
        const SubbandDescriptor &d = p.band(b);
        std::fill(p.buffer.begin(), p.buffer.end(), -1.0f);
        std::vector<float> values(static_cast<size_t>(d.width * d.height));
        for (size_t k = 0; k < values.size(); ++k) values[k] = static_cast<float>(k);
        morvel::place_band(d, p.planes, values.data());
        std::vector<float> zeroed = p.buffer;
        const CoefficientPlanes zp{zeroed.data(), zeroed.data() + p.plane_size(), zeroed.data() + 2 * p.plane_size()};
        morvel::zero_band(d, zp);
        for (size_t k = 0; k < p.buffer.size(); ++k) {
            const int32_t component = static_cast<int32_t>(k) / p.plane_size();
            const int32_t offset = static_cast<int32_t>(k) % p.plane_size();
            const int32_t row = offset / d.stride - d.y, col = offset % d.stride - d.x;
            const bool inside = component == d.component && row >= 0 && row < d.height && col >= 0 && col < d.width;
            ASSERT_EQ(p.buffer[k], inside ? static_cast<float>(row * d.width + col) : -1.0f)
                << "band " << b << " " << k;
            ASSERT_EQ(zeroed[k], inside ? 0.0f : -1.0f) << "band " << b << " " << k;
        }
    }
}

// The one-pass scale and place leaves the planes bit for bit as scaling and
// then placing do, positive zeros for a bin width of 0 included, and touches
// nothing outside the band: bands of the layout and of every width up to
// past four vectors (every tail), with the kernels of every instruction set
// this processor runs and the plain ones.
TEST(BandSteps, ScaleAndPlaceInOnePassMatchesTheTwoSteps) {
    Prepared two(400, 300), one(400, 300);
    std::mt19937 rng(5);
    std::vector<SubbandDescriptor> bands;
    for (const int32_t b : {0, 2, 7, 29, 40}) bands.push_back(two.band(b));
    for (uint16_t width = 1; width <= 70; ++width) {
        SubbandDescriptor d = two.band(3);
        d.width = width;
        d.height = 3;
        d.x = static_cast<uint16_t>(width % 5);
        bands.push_back(d);
    }
    std::vector<std::pair<std::string, morvel::FieldKernels>> records = {{"plain", morvel::field_kernels_ref()}};
    for (const morvel::SimdLevel level : morvel::test::supported_levels())
        records.emplace_back(morvel::simd_name(level), morvel::field_kernels_for(level));
    for (const auto &[name, kernels] : records) {
        for (const SubbandDescriptor &d : bands) {
            for (const float bin_width : {0.0f, 1.0f / 3.0f, 255.99609375f}) {
                std::vector<int16_t> c(static_cast<size_t>(d.width * d.height));
                for (int16_t &x : c) x = static_cast<int16_t>(rng());
                std::fill(two.buffer.begin(), two.buffer.end(), -1.0f);
                std::fill(one.buffer.begin(), one.buffer.end(), -1.0f);
                std::vector<float> values(c.size());
                morvel::scale_band(d, bin_width, c.data(), values.data());
                morvel::place_band(d, two.planes, values.data());
                morvel::scale_and_place_band(kernels, d, bin_width, c.data(), one.planes);
                ASSERT_EQ(0, std::memcmp(two.buffer.data(), one.buffer.data(), two.buffer.size() * sizeof(float)))
                    << name << " band " << d.width << "x" << d.height << " bin width " << bin_width;
            }
        }
    }
}

// The scratch arrays hold any band of any size the geometry accepts.
TEST(BandSteps, EveryBandOfEveryAcceptedSizeFitsTheScratchArrays) {
    morvel::SubbandLayout layout;
    int32_t largest = 0;
    for (uint32_t width = 6; width <= 800; ++width) {
        for (uint32_t height = 6; height <= 600; ++height) {
            morvel::PictureGeometry g;
            ASSERT_EQ(morvel::select_geometry(width, height, g), 0);
            morvel::build_subband_layout(
                morvel::plane_geometry(static_cast<int32_t>(width), static_cast<int32_t>(height), g.full_frame),
                g.omitted_levels, layout);
            for (const SubbandDescriptor &d : layout.bands) {
                if (d.level >= g.omitted_levels) largest = std::max(largest, d.width * d.height);
            }
        }
    }
    EXPECT_EQ(largest, 400 * 600);
    EXPECT_LE(largest, morvel::kBandScratchEntries);
}

}  // namespace
