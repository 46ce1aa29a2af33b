// The readers behind morvel encode's video and picture streams, where a
// fault shows best alone: the YUV4MPEG2 header and frames, each frame's
// samples as the encoder's planes, the cuts and scalings of those planes,
// and pictures found back to back in one stream.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "cli/image.h"
#include "cli/input_buffer.h"
#include "cli/picture_stream.h"
#include "cli/tool_error.h"
#include "cli/y4m_input.h"
#include "cli/yuv_picture.h"
#include "encode/colour_kernels.h"

namespace morvel::cli::test {
namespace {

std::vector<uint8_t> bytes_of(const std::string &text) {
    return {text.begin(), text.end()};
}

// Runs f on a stream over the bytes; the ToolError's message, or "" when none.
template <typename F>
std::string refusal(const std::vector<uint8_t> &bytes, F f) {
    // Built outside the try, so only what f itself throws is turned into a message.
    InputBuffer in(bytes, "in.y4m");
    try {
        f(in);
    } catch (const ToolError &e) {
        return e.what();
    }
    // An empty result means that nothing was refused. The callers search it for the expected text,
    // so an input wrongly accepted fails their checks.
    return "";
}

// Reads each header into a Y4mFormat and compares every field the reader derives from it, then
// checks that bad headers are refused with a message naming the offending parameter. The accepted
// rows also pin the defaults: with only W and H given, the stream is 8-bit 4:2:0, progressive and
// of limited range.
TEST(Y4mHeader, EveryLayoutFfmpegWritesReadsAndTheRestIsRefusedByName) {
    struct Case {
        const char *header;
        ChromaLayout chroma;
        ChromaSiting siting;
        int bits;
        bool alpha, full;
        char interlace;
    } cases[] = {
        {"W720 H576 F25:1 Ip A16:15 C420jpeg XYSCSS=420JPEG XCOLORRANGE=LIMITED", ChromaLayout::k420,
         ChromaSiting::kBetweenRows, 8, false, false, 'p'},
        {"W720 H576", ChromaLayout::k420, ChromaSiting::kBetweenRows, 8, false, false, 'p'},  // the defaults
        {"W8 H6 C420mpeg2 It", ChromaLayout::k420, ChromaSiting::kBetweenRows, 8, false, false, 't'},
        {"W8 H6 C420paldv Ib", ChromaLayout::k420, ChromaSiting::kOnUpperRow, 8, false, false, 'b'},
        {"W8 H6 C420 I?", ChromaLayout::k420, ChromaSiting::kBetweenRows, 8, false, false, 'p'},
        {"W8 H6 C422 XCOLORRANGE=FULL", ChromaLayout::k422, ChromaSiting::kBetweenRows, 8, false, true, 'p'},
        {"W8 H6 C444alpha", ChromaLayout::k444, ChromaSiting::kBetweenRows, 8, true, false, 'p'},
        {"W8 H6 Cmono XCOLORRANGE=FULL", ChromaLayout::kMono, ChromaSiting::kBetweenRows, 8, false, true, 'p'},
        {"W8 H6 C422p10 XYSCSS=422P10", ChromaLayout::k422, ChromaSiting::kBetweenRows, 10, false, false, 'p'},
        {"W8 H6 C420p9", ChromaLayout::k420, ChromaSiting::kBetweenRows, 9, false, false, 'p'},
        {"W8 H6 C444p16", ChromaLayout::k444, ChromaSiting::kBetweenRows, 16, false, false, 'p'},
        {"W8 H6 Cmono12", ChromaLayout::kMono, ChromaSiting::kBetweenRows, 12, false, false, 'p'},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.header);
        // A FRAME line follows the header so that the offset check below can tell whether the
        // reader ran on past its own line.
        InputBuffer in(bytes_of(std::string("YUV4MPEG2 ") + c.header + "\nFRAME\n"), "in.y4m");
        const Y4mFormat f = read_y4m_header(in);
        EXPECT_EQ(f.chroma, c.chroma);
        EXPECT_EQ(f.siting, c.siting);
        EXPECT_EQ(f.bits, c.bits);
        EXPECT_EQ(f.alpha, c.alpha);
        EXPECT_EQ(f.full_range, c.full);
        EXPECT_EQ(f.interlace, c.interlace);
        // Ten bytes for "YUV4MPEG2 " with its space, then the parameters, then one for the line
        // end. "W720 H576" has 9 characters, so the offset must be 20, where FRAME begins.
        EXPECT_EQ(in.offset(), 10 + std::string(c.header).size() + 1) << "the header line is taken whole";
    }

    // Pairs of a whole stream and a part of the message it must give. In the last three the
    // parameters alone are not at fault: one ends before its line end, one runs past the 4096-byte
    // limit without a line end, and one has sides that are each allowed but together need 16384 *
    // 16384 * 3 samples of 2 bytes, about 1.6 GB a frame.
    const std::pair<std::string, const char *> refused[] = {
        {"YUV4MPEG2 H576 C422\n", "gives no width (W)"},
        {"YUV4MPEG2 C422\n", "gives no size (W and H)"},
        {"YUV4MPEG2 W720 H57x6\n", "height \"H57x6\" is not a number"},
        {"YUV4MPEG2 W0 H576\n", "width \"W0\" is not a number from 1 to 16384"},
        {"YUV4MPEG2 W99999 H576\n", "width \"W99999\""},
        {"YUV4MPEG2 W720 H576 C411 XYSCSS=411\n", "the colour layout C411 is not supported"},
        {"YUV4MPEG2 W720 H576 C422p8\n", "C422p8 is not supported"},
        {"YUV4MPEG2 W720 H576 C422p17\n", "C422p17 is not supported"},
        {"YUV4MPEG2 W720 H576 Im\n", "mixed field order (Im)"},
        {"YUV4MPEG2 W720 H576 Ix\n", "the field order \"Ix\""},
        {"YUV4MPEG2 W720 H576 XCOLORRANGE=SOME\n", "the colour range \"SOME\""},
        {"YUV4MPEG2 W720 H576 C422", "the YUV4MPEG2 stream header is cut short"},
        {"YUV4MPEG2 W720 H576 X" + std::string(5000, 'x'), "has no line end within 4096 bytes"},
        {"YUV4MPEG2 W16384 H16384 C444p16\n", "larger than this command reads"},
    };
    // Each message must carry the input's name as well as the reason. The header is cut to 60
    // characters in the failure text because one of them is over 5000 long.
    for (const auto &[header, message] : refused) {
        const std::string error = refusal(bytes_of(header), [](InputBuffer &in) { read_y4m_header(in); });
        EXPECT_NE(error.find(std::string("in.y4m: ")), std::string::npos) << error;
        EXPECT_NE(error.find(message), std::string::npos) << header.substr(0, 60) << ": " << error;
    }
}

// Reads frames in sequence from one buffer. The caller passes the picture number, counted from 1,
// and the reader uses it in its messages. Input that ends exactly between frames is a normal end
// and returns false; input that ends anywhere inside a frame or its header throws.
TEST(Y4mFrames, EachFrameIsReadWholeAndAnythingElseIsNamedByItsPictureNumber) {
    // 4 x 2 pixels of 4:2:2: 8 + 2 * 4 bytes a frame.
    const std::string header = "YUV4MPEG2 W4 H2 C422\n";
    // Luma is 4 * 2 = 8 bytes, and each of the two chroma planes is 2 * 2 = 4, which makes 16.
    const std::string frame(16, 'a');
    {
        InputBuffer in(bytes_of(header + "FRAME\n" + frame + "FRAME Ixyz Xa=b\n" + frame), "in.y4m");
        const Y4mFormat f = read_y4m_header(in);
        std::vector<uint8_t> samples;
        EXPECT_TRUE(read_y4m_frame(in, f, 1, samples));
        EXPECT_EQ(samples, bytes_of(frame));
        EXPECT_TRUE(read_y4m_frame(in, f, 2, samples)) << "frame parameters change nothing";
        EXPECT_EQ(samples, bytes_of(frame));
        // Both frames have been used up, so a third read meets the end of the input at a frame
        // boundary.
        EXPECT_FALSE(read_y4m_frame(in, f, 3, samples));
    }
    // The first three truncations stop in the samples, in the word FRAME, and right after it with
    // no line end. "FRAME Ip" has a parameter but no line end and gets a message of its own.
    // "FRAMES" shows that the word must be matched whole, not just as a prefix.
    const std::pair<std::string, const char *> refused[] = {
        {"FRAME\n" + frame.substr(0, 11), "picture 1: the input ends inside the frame, after 11 of its 16 bytes"},
        {"FRAME\n" + frame + "FRA", "picture 2: the input ends inside its frame header"},
        {"FRAME\n" + frame + "FRAME", "picture 2: the input ends inside its frame header"},
        {"FRAME\n" + frame + "FRAME Ip", "picture 2's frame header is cut short"},
        {"FRAME\n" + frame + "garbage after the last frame", "picture 2: no FRAME header where it should begin"},
        {"FRAMES\n", "picture 1: no FRAME header"},
    };
    for (const auto &[frames, message] : refused) {
        const std::string error = refusal(bytes_of(header + frames), [](InputBuffer &in) {
            const Y4mFormat f = read_y4m_header(in);
            std::vector<uint8_t> samples;
            // The body is empty because the reading is done in the loop's condition. The loop ends
            // by a throw, or by false at a clean end, and then refusal returns an empty string and
            // the checks below fail.
            for (std::size_t n = 1; read_y4m_frame(in, f, n, samples); ++n) {
            }
        });
        EXPECT_NE(error.find("in.y4m: "), std::string::npos) << error;
        EXPECT_NE(error.find(message), std::string::npos) << error;
    }
}

// The planes of a frame of one layout whose samples are given plane by plane.
YuvPicture planes_of(const std::string &header, const std::vector<std::vector<uint16_t>> &planes) {
    // The buffer holds only the header, since the samples are built by hand below and passed
    // straight to y4m_frame_planes.
    InputBuffer in(bytes_of("YUV4MPEG2 " + header + "\n"), "in.y4m");
    const Y4mFormat f = read_y4m_header(in);
    std::vector<uint8_t> samples;
    for (const std::vector<uint16_t> &plane : planes)
        for (const uint16_t s : plane) {
            // Samples above 8 bits take two bytes, low byte first: 940 is 0x3AC and is stored as
            // AC 03.
            samples.push_back(static_cast<uint8_t>(s));
            if (f.bits > 8) samples.push_back(static_cast<uint8_t>(s >> 8));
        }
    // Catches a test whose planes do not fit its header. The list must hold all the planes the
    // layout has, the alpha plane included.
    EXPECT_EQ(samples.size(), f.frame_bytes());
    YuvPicture p;
    y4m_frame_planes(f, samples, p);
    return p;
}

// Compares planes with hand-worked values. At 8 bits, 16 gives 16 - 128 = -112; at 10 bits, 1023
// gives 1023 / 4 - 128 = 127.75. Quarters are exact in a float, so these use EXPECT_EQ, while full
// range scales by fractions such as 219 / 255 and is compared with EXPECT_FLOAT_EQ.
TEST(Y4mPlanes, SamplesAreTheEncodersStudioScaleExactlyAndFullRangeIsBroughtToIt) {
    // 4:2:2 at 8 bits: each sample less 128; at 10 bits a quarter of it less 128.
    const YuvPicture eight = planes_of("W4 H1 C422", {{16, 235, 0, 255}, {16, 240}, {128, 1}});
    EXPECT_EQ(eight.y, (std::vector<float>{-112, 107, -128, 127}));
    EXPECT_EQ(eight.u, (std::vector<float>{-112, 112}));
    EXPECT_EQ(eight.v, (std::vector<float>{0, -127}));
    EXPECT_FALSE(eight.full_chroma);
    const YuvPicture ten = planes_of("W4 H1 C422p10", {{64, 940, 1023, 513}, {64, 960}, {512, 2}});
    EXPECT_EQ(ten.y, (std::vector<float>{-112, 107, 127.75f, 0.25f}));
    EXPECT_EQ(ten.u, (std::vector<float>{-112, 112}));
    EXPECT_EQ(ten.v, (std::vector<float>{0, -127.5f}));

    // Full range: 0 and the top are the studio range's black and white, and
    // the chroma's 224 steps span the range.
    const YuvPicture full = planes_of("W2 H1 C422 XCOLORRANGE=FULL", {{0, 255}, {128}, {0}});
    EXPECT_FLOAT_EQ(full.y[0], -112.0f);
    EXPECT_FLOAT_EQ(full.y[1], 107.0f);
    EXPECT_FLOAT_EQ(full.u[0], 0.0f);
    // Full-range chroma is centred before it is scaled: (0 - 128) * 224 / 255 is about -112.4,
    // slightly below the studio minimum of -112.
    EXPECT_FLOAT_EQ(full.v[0], -128.0f * 224.0f / 255.0f);
    const YuvPicture full10 = planes_of("W2 H1 C422p10 XCOLORRANGE=FULL", {{0, 1023}, {512}, {1023}});
    EXPECT_FLOAT_EQ(full10.y[1], 107.0f);
    // At 10 bits the centre is 512, so the top sample is 1023 - 512 = 511 steps above neutral.
    EXPECT_FLOAT_EQ(full10.v[0], 511.0f * 224.0f / 1023.0f);

    // Mono has neutral chroma; 4:4:4 keeps a chroma sample for every pixel;
    // an alpha plane is read past.
    const YuvPicture mono = planes_of("W3 H2 Cmono", {{16, 17, 18, 19, 20, 21}});
    EXPECT_EQ(mono.y, (std::vector<float>{-112, -111, -110, -109, -108, -107}));
    // Three pixels round up to two chroma columns, and two rows of them make the 4 neutral
    // samples.
    EXPECT_EQ(mono.u, std::vector<float>(4, 0.0f));
    EXPECT_EQ(mono.v, std::vector<float>(4, 0.0f));
    const YuvPicture alpha = planes_of("W2 H1 C444alpha", {{16, 17}, {18, 19}, {20, 21}, {255, 0}});
    EXPECT_TRUE(alpha.full_chroma);
    // V must come from the third plane, 20 - 128 = -108. The alpha samples 255 and 0 would give
    // 127 and -128 if they were taken for chroma.
    EXPECT_EQ(alpha.v, (std::vector<float>{-108, -107}));
}

// One chroma sample per row of a 4:2:0 frame one pixel pair wide: the U of
// each of its luma rows.
std::vector<float> chroma_rows(const std::string &header, const std::vector<uint16_t> &chroma) {
    // The header is read here only for the picture's size, to make a luma plane that fits;
    // planes_of reads it again for the conversion.
    InputBuffer in(bytes_of("YUV4MPEG2 " + header + "\n"), "in.y4m");
    const Y4mFormat f = read_y4m_header(in);
    std::vector<uint16_t> luma(static_cast<std::size_t>(f.width) * f.height, 16);
    const YuvPicture p = planes_of(header, {luma, chroma, chroma});
    std::vector<float> u;
    // Takes the first chroma sample of each row and adds 128 back, so the expected values can be
    // written on the same scale as the input samples.
    for (int r = 0; r < p.height; ++r) u.push_back(p.u[static_cast<std::size_t>(r) * p.chroma_width()] + 128.0f);
    return u;
}

TEST(Y4mPlanes, ChromaOf420IsInterpolatedWhereItLiesFieldByFieldWhenInterlaced) {
    // Midway between its two rows: a quarter and three quarters.
    EXPECT_EQ(chroma_rows("W2 H4 C420jpeg", {100, 200}), (std::vector<float>{100, 125, 175, 200}));
    // C420mpeg2 must give the same rows as C420jpeg, because both are read as lying between rows.
    EXPECT_EQ(chroma_rows("W2 H4 C420mpeg2", {100, 200}), (std::vector<float>{100, 125, 175, 200}));
    // On the upper row.
    EXPECT_EQ(chroma_rows("W2 H4 C420paldv", {100, 200}), (std::vector<float>{100, 150, 200, 200}));
    // Interlaced: rows 0, 2, 4, 6 take chroma rows 0 and 2, a quarter of the
    // way from their rows 2k to 2k + 1; rows 1, 3, 5, 7 take rows 1 and 3,
    // three quarters of the way.
    EXPECT_EQ(chroma_rows("W2 H8 C420jpeg Ib", {100, 20, 180, 60}),
              (std::vector<float>{100, 20, 130, 25, 170, 45, 180, 60}));
    // On the upper row, each field is interpolated by itself. The top field has chroma 100 and
    // 180, so its rows 0, 2, 4 and 6 get 100, 140, 180 and 180; the bottom field has 20 and 60 and
    // gets 20, 40, 60 and 60. A last row with no chroma row below it repeats the nearest one.
    EXPECT_EQ(chroma_rows("W2 H8 C420paldv Ib", {100, 20, 180, 60}),
              (std::vector<float>{100, 20, 140, 40, 180, 60, 180, 60}));
    // An odd height: the last chroma row serves one luma row.
    EXPECT_EQ(chroma_rows("W2 H3 C420", {100, 200}), (std::vector<float>{100, 125, 175}));
}

// Each row moves down by one, which swaps the parity of the two fields. Row 0 is then filled from
// input row 2, and the last input row is dropped: luma 20 to 25 becomes 22, 20, 21, 22, 23, 24.
// Chroma must move in the same way, or colour would lie one row off its luma.
TEST(Y4mPlanes, TopFieldFirstMovesDownARowAsFfmpegsFieldorderFilterMovesIt) {
    std::vector<uint16_t> luma;
    for (uint16_t r = 0; r < 6; ++r)
        luma.insert(luma.end(), {static_cast<uint16_t>(20 + r), static_cast<uint16_t>(20 + r)});
    const std::vector<uint16_t> chroma = {100, 101, 102, 103, 104, 105};
    const YuvPicture tff = planes_of("W2 H6 C422 It", {luma, chroma, chroma});
    std::vector<float> rows, u;
    for (int r = 0; r < 6; ++r) {
        // The luma is two samples wide, so row r begins at 2 * r; the chroma is one sample wide
        // and is indexed by the row itself.
        rows.push_back(tff.y[static_cast<std::size_t>(r) * 2] + 128);
        u.push_back(tff.u[static_cast<std::size_t>(r)] + 128);
    }
    // The first row is the third, as the filter makes it (ffmpeg -vf fieldorder=bff).
    EXPECT_EQ(rows, (std::vector<float>{22, 20, 21, 22, 23, 24}));
    EXPECT_EQ(u, (std::vector<float>{102, 100, 101, 102, 103, 104}));
    const YuvPicture bff = planes_of("W2 H6 C422 Ib", {luma, chroma, chroma});
    // Index 2 is the first pixel of row 1, and 21 - 128 = -107. Had the rows moved, it would hold
    // row 0's -108.
    EXPECT_EQ(bff.y[2], -107.0f) << "bottom field first is left as it is";
}

// Checks that to_422 on 4:4:4 planes gives the same chroma as rgb_to_field gives when it pairs the
// pixels itself. The width is odd so that the last column, which has no partner, is compared too.
TEST(YuvPictures, FourFourFourPairsItsChromaAsTheColourStageDoesFromRgb) {
    // A picture's pixels converted one by one (a field one pixel wide keeps
    // each pixel's own chroma), then paired, against the colour stage's own
    // pairs of the same RGB.
    constexpr int kWidth = 9, kHeight = 3;
    std::vector<uint8_t> rgb(kWidth * kHeight * 3);
    for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<uint8_t>((i * 97 + i / 3 * 31) % 256);
    YuvPicture p = blank_yuv_picture(kWidth, kHeight, true, false);
    for (int r = 0; r < kHeight; ++r)
        for (int x = 0; x < kWidth; ++x) {
            encode::FieldPlanes one;
            one.resize(1, 1);
            // The view is one pixel of three bytes, so nothing is averaged with a neighbour.
            encode::rgb_to_field(encode::colour_kernels_ref(), {rgb.data() + (r * kWidth + x) * 3, 1, 1, 3}, 0, 1, one);
            p.y[r * kWidth + x] = one.y[0];
            p.u[r * kWidth + x] = one.u[0];
            p.v[r * kWidth + x] = one.v[0];
        }
    to_422(p);
    encode::FieldPlanes pairs;
    pairs.resize(kWidth, kHeight);
    encode::rgb_to_field(encode::colour_kernels_ref(), {rgb.data(), kWidth, kHeight, kWidth * 3}, 0, 1, pairs);
    // Nine columns make four pairs and one single. This is an ASSERT because the loops below index
    // both pictures by the sizes of p.
    ASSERT_EQ(p.chroma_width(), 5);
    for (std::size_t i = 0; i < p.y.size(); ++i) EXPECT_NEAR(p.y[i], pairs.y[i], 1e-4) << i;
    for (std::size_t i = 0; i < p.u.size(); ++i) {
        EXPECT_NEAR(p.u[i], pairs.u[i], 1e-4) << i;
        EXPECT_NEAR(p.v[i], pairs.v[i], 1e-4) << i;
    }
}

// Fills a picture so that each value tells where it came from, then checks crop_yuv_picture by
// those values. The second part uses fit_yuv_picture with its last argument on and off to show
// whether the two fields are scaled separately or mixed.
TEST(YuvPictures, CutsKeepChromaPairsAndFieldsAndFitsKeepFieldsApart) {
    // Row r, column x: luma 10 r + x; the pair's chroma its first column.
    YuvPicture p = blank_yuv_picture(9, 7, false, true);
    for (int r = 0; r < 7; ++r) {
        for (int x = 0; x < 9; ++x) p.y[r * 9 + x] = static_cast<float>(10 * r + x);
        // Pair k covers columns 2k and 2k + 1 and carries the number of the first, so a crop that
        // began on an odd column would show as chroma from the wrong pair.
        for (int k = 0; k < 5; ++k) p.u[r * 5 + k] = p.v[r * 5 + k] = static_cast<float>(10 * r + 2 * k);
    }
    // The centre 4 x 4 begins at column (9 - 4) / 2 = 2 and row 1, moved to
    // row 0 to keep the fields.
    const YuvPicture cut = crop_yuv_picture(p, 4, 4);
    EXPECT_EQ(cut.y[0], 2.0f);
    EXPECT_EQ(cut.u[0], 2.0f) << "the pair's own chroma";
    // The last pixel of the 4 x 4 cut is source row 3 and column 2 + 3 = 5, which holds 10 * 3 + 5
    // = 35.
    EXPECT_EQ(cut.y[4 * 3 + 3], 35.0f);
    p.interlaced = false;
    // Without fields to keep, the cut begins at row (7 - 4) / 2 = 1, and its first pixel is 10 * 1
    // + 2 = 12.
    EXPECT_EQ(crop_yuv_picture(p, 4, 4).y[0], 12.0f) << "a progressive picture is cut at its centre row";

    // Fields of +50 and -50: scaled field by field they stay apart.
    YuvPicture fields = blank_yuv_picture(32, 24, false, true);
    for (int r = 0; r < 24; ++r)
        for (int x = 0; x < 32; ++x) fields.y[r * 32 + x] = r % 2 ? -50.0f : 50.0f;
    const YuvPicture apart = fit_yuv_picture(fields, 12, 10, true);
    const YuvPicture blended = fit_yuv_picture(fields, 12, 10, false);
    for (int r = 0; r < 10; ++r) {
        EXPECT_NEAR(apart.y[r * 12 + 5], r % 2 ? -50.0f : 50.0f, 1e-4) << r;
        // Scaling the frame as a whole mixes rows of +50 and -50, so no row may keep nearly its
        // full value. The bound of 40 only shows that mixing took place and does not fix the
        // filter's exact result.
        EXPECT_LT(std::abs(blended.y[r * 12 + 5]), 40.0f) << r;
    }
}

// Joins encoded files with nothing between them and reads them back one at a time. Each must come
// out byte for byte, which shows that the reader finds the end of every format from its own
// contents. The second half checks that damage is reported with the number of the picture it is
// in.
TEST(PictureStreams, PicturesBackToBackAreFoundWholeAndWhatIsNotAPictureIsNamed) {
    RgbImage image;
    image.width = 5;
    image.height = 3;
    image.rgb.assign(45, 0);
    for (std::size_t i = 0; i < image.rgb.size(); ++i) image.rgb[i] = static_cast<uint8_t>(i * 5);
    Bitmap bitmap;
    bitmap.width = 5;
    bitmap.height = 3;
    bitmap.bytes.assign(Bitmap::row_size(5, 24) * 3, 7);
    // The formats are mixed so that PNG, PPM and BMP are each followed by another picture, and a
    // reader that took too much or too little would spoil the next one.
    const std::vector<std::vector<uint8_t>> files = {encode_png(image), encode_ppm(image), encode_bmp(bitmap),
                                                     encode_png(image)};
    std::vector<uint8_t> stream;
    for (const auto &f : files) stream.insert(stream.end(), f.begin(), f.end());
    {
        InputBuffer in(stream, "pictures");
        FramedPicture picture;
        for (std::size_t n = 1; n <= files.size(); ++n) {
            // The same FramedPicture is reused for all reads, so bytes left over from an earlier
            // picture would fail the comparison below.
            ASSERT_TRUE(read_picture_file(in, n, picture)) << n;
            EXPECT_EQ(picture.bytes, files[n - 1]) << n;
            EXPECT_EQ(picture.size.width, 5);
            EXPECT_EQ(picture.size.height, 3);
        }
        EXPECT_FALSE(read_picture_file(in, 5, picture));
    }
    const std::vector<uint8_t> png = encode_png(image);
    const std::vector<uint8_t> ppm = encode_ppm(image);
    // The first argument is taken by value, so appending to it leaves png and ppm unchanged for
    // the other cases.
    auto joined = [](std::vector<uint8_t> a, const std::vector<uint8_t> &b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // A whole picture comes first in several cases, so the fault must be counted as picture 2. A
    // single line end after a picture is refused too. In the JPEG cases the segment length
    // includes its own two bytes: 16 promises more than the input holds, while 2 leaves the
    // segment empty, so 0x12 stands where the next marker must begin.
    const std::pair<std::vector<uint8_t>, const char *> refused[] = {
        {joined(png, std::vector<uint8_t>(png.begin(), png.end() - 5)), "picture 2: PNG file cut short"},
        {joined(ppm, std::vector<uint8_t>(ppm.begin(), ppm.end() - 1)), "picture 2: PPM file cut short"},
        {joined(ppm, bytes_of("\n")), "picture 2: not a YUV4MPEG2 stream or a PNG, JPEG, BMP or binary PPM"},
        {bytes_of("P6 5 3 70000\n"), "picture 1: PPM file damaged: the maximum value 70000"},
        {bytes_of("P6 5 x 255\n"), "picture 1: PPM file damaged: its header is not three numbers"},
        {bytes_of("GIF89a"), "pictures: not a YUV4MPEG2 stream"},
        {{0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F'}, "picture 1: JPEG file cut short"},
        {{0xFF, 0xD8, 0xFF, 0xE0, 0, 2, 0x12, 0x34}, "picture 1: JPEG file damaged: no marker"},
    };
    for (const auto &[bytes, message] : refused) {
        InputBuffer in(bytes, "pictures");
        FramedPicture picture;
        try {
            for (std::size_t n = 1; read_picture_file(in, n, picture); ++n) {
            }
            // Reached only when the loop ends without a throw, meaning that the bad stream was
            // read to its end as if it were good.
            ADD_FAILURE() << "accepted: " << message;
        } catch (const ToolError &e) {
            EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
        }
    }
}

}  // namespace
}  // namespace morvel::cli::test
