// The streams as a real player reads them: ffmpeg (the Debian package, which
// the setup installs) must see every picture type's stream at its size, field
// order, aspect ratio and range, with our pictures within the rounding of the
// colour conversion; and the recipes of docs/tool.md must run as written.
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

#include "cli/field_file.h"
#include "libmorvel.h"
#include "cli/image.h"
#include "test_fields.h"
#include "tool_runner.h"

namespace morvel::cli::test {
namespace {

namespace fs = std::filesystem;

class Ffmpeg : public ToolTest {
  protected:
    void SetUp() override {
        ToolTest::SetUp();
        const ToolRun version = run_program({"ffmpeg", "-hide_banner", "-version"});
        ASSERT_EQ(version.status, 0) << "ffmpeg is missing: install the Debian package ffmpeg "
                                        "(scripts/packages.txt)";
    }

    // ffprobe's view of the first video stream: key=value.
    std::map<std::string, std::string> probe(const std::string &file, bool count_frames = false) const {
        std::vector<std::string> argv = {"ffprobe", "-v", "error", "-select_streams", "v:0"};
        if (count_frames) argv.push_back("-count_frames");
        argv.insert(argv.end(), {"-show_entries",
                                 "stream=codec_name,width,height,sample_aspect_ratio,display_aspect_ratio,"
                                 "field_order,color_range,pix_fmt,r_frame_rate,nb_read_frames",
                                 "-of", "default=noprint_wrappers=1", file});
        const ToolRun r = run_program(argv);
        EXPECT_EQ(r.status, 0) << r.err;
        std::map<std::string, std::string> entries;
        std::istringstream lines(r.out);
        for (std::string line; std::getline(lines, line);) {
            const std::size_t eq = line.find('=');
            if (eq != std::string::npos) entries[line.substr(0, eq)] = line.substr(eq + 1);
        }
        return entries;
    }

    // ffmpeg's decoding of a file into raw pictures of a pixel format.
    std::string decoded_by_ffmpeg(const std::string &file, const char *pix_fmt) const {
        const ToolRun r =
            run_program({"ffmpeg", "-v", "error", "-nostdin", "-i", file, "-f", "rawvideo", "-pix_fmt", pix_fmt, "-"});
        EXPECT_EQ(r.status, 0) << r.err;
        return r.out;
    }
};

// The planes of a YUV4MPEG2 stream of frames of width x height (4:4:4, or
// 4:2:2 of `sample` bytes), without its stream and frame headers.
std::string y4m_planes(const std::string &stream, int width, int height, bool chroma_pairs = false,
                       std::size_t sample = 1) {
    const std::size_t chroma = chroma_pairs ? static_cast<std::size_t>((width + 1) / 2) : static_cast<std::size_t>(width);
    const std::size_t frame =
        sample * (static_cast<std::size_t>(width) + 2 * chroma) * static_cast<std::size_t>(height);
    std::string planes;
    for (std::size_t at = stream.find('\n') + 1; at + 6 + frame <= stream.size(); at += 6 + frame)
        planes.append(stream, at + 6, frame);
    return planes;
}

// How far apart two pictures of the same bytes' length are, byte by byte.
struct Difference {
    int largest = 0;
    double mean = 0;
};
Difference difference(const std::string &a, const std::string &b) {
    Difference d;
    double total = 0;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        const int step = std::abs(static_cast<uint8_t>(a[i]) - static_cast<uint8_t>(b[i]));
        d.largest = std::max(d.largest, step);
        total += step;
    }
    d.mean = a.empty() ? 0 : total / static_cast<double>(a.size());
    return d;
}

struct StreamCase {
    std::vector<std::string> selection;  // --type T or --size WxH (and --aspect)
    int coded_width, coded_height;       // the size the fields were encoded at
    int width, height;
    const char *sample_aspect;
    const char *display_aspect;
    char interlace;
    const char *field_order;  // as ffprobe names it
};

std::string case_name(const StreamCase &c) {
    std::string name;
    for (const std::string &s : c.selection) name += s + " ";
    return name;
}

TEST_F(Ffmpeg, ReadsEveryPictureTypesStreamAtItsSizeFieldOrderAspectAndRange) {
    const StreamCase cases[] = {
        {{"--type", "0"}, 720, 576, 720, 576, "16:15", "4:3", 'b', "bb"},
        {{"--type", "1"}, 720, 576, 360, 288, "16:15", "4:3", 'p', "progressive"},
        {{"--type", "2"}, 720, 576, 180, 144, "16:15", "4:3", 'p', "progressive"},
        {{"--type", "3"}, 720, 576, 90, 72, "16:15", "4:3", 'p', "progressive"},
        {{"--type", "4"}, 720, 576, 45, 36, "16:15", "4:3", 'p', "progressive"},
        {{"--type", "10"}, 720, 486, 720, 486, "9:10", "4:3", 'b', "bb"},
        {{"--type", "11"}, 720, 486, 360, 243, "9:10", "4:3", 'p', "progressive"},
        {{"--type", "12"}, 720, 486, 180, 122, "122:135", "4:3", 'p', "progressive"},
        {{"--type", "13"}, 720, 486, 90, 61, "122:135", "4:3", 'p', "progressive"},
        {{"--type", "14"}, 720, 486, 45, 31, "124:135", "4:3", 'p', "progressive"},
        {{"--size", "640x480"}, 640, 480, 640, 480, "1:1", "4:3", 'b', "bb"},
        {{"--size", "768x576"}, 768, 576, 768, 576, "1:1", "4:3", 'b', "bb"},
        {{"--size", "640x486"}, 640, 486, 640, 486, "81:80", "4:3", 'b', "bb"},
        {{"--size", "720x288"}, 720, 288, 720, 288, "8:15", "4:3", 'p', "progressive"},
        {{"--type", "0", "--aspect", "16:9"}, 720, 576, 720, 576, "64:45", "16:9", 'b', "bb"},
        {{"--type", "10", "--aspect", "16:9"}, 720, 486, 720, 486, "6:5", "16:9", 'b', "bb"},
    };
    for (const StreamCase &c : cases) {
        SCOPED_TRACE(case_name(c));
        std::vector<std::string> args = {"decode", "--y4m"};
        std::vector<std::string> raw = {"decode", "--raw"};
        args.insert(args.end(), c.selection.begin(), c.selection.end());
        for (std::size_t i = 0; i < c.selection.size() && c.selection[i] != "--aspect"; ++i)
            raw.push_back(c.selection[i]);
        for (unsigned seed = 0; seed < 2; ++seed) {
            const encode::EncodedPicture picture = encode_test_picture(c.coded_width, c.coded_height, 20 + seed);
            const std::string name = numbered("f", static_cast<int>(seed), ".field");
            write_field_file(path(name), picture.words, WordOrder::big_endian);
            args.push_back(name);
            raw.push_back(name);
        }
        const ToolRun stream = run(args);
        ASSERT_EQ(stream.status, 0) << stream.err;
        const std::string header = "YUV4MPEG2 W" + std::to_string(c.width) + " H" + std::to_string(c.height) +
                                   " F" + (c.coded_height == 576 || c.coded_height == 288 ? "25:1" : "30000:1001") +
                                   " I" + c.interlace + " A" + c.sample_aspect + " C444 XCOLORRANGE=LIMITED\n";
        EXPECT_EQ(stream.out.substr(0, stream.out.find('\n') + 1), header);
        write_bytes(path("stream.y4m"), bytes_of(stream.out));

        std::map<std::string, std::string> seen = probe("stream.y4m");
        EXPECT_EQ(seen["width"], std::to_string(c.width));
        EXPECT_EQ(seen["height"], std::to_string(c.height));
        EXPECT_EQ(seen["sample_aspect_ratio"], c.sample_aspect);
        EXPECT_EQ(seen["display_aspect_ratio"], c.display_aspect);
        EXPECT_EQ(seen["field_order"], c.field_order);
        EXPECT_EQ(seen["color_range"], "tv");
        EXPECT_EQ(seen["pix_fmt"], "yuv444p");

        // ffmpeg's RGB from our Y, Cb, Cr against our own RGB: only the
        // rounding of the two conversions apart. A wrong range or matrix
        // moves colours by 10 and more.
        const ToolRun ours = run(raw);
        ASSERT_EQ(ours.status, 0) << ours.err;
        const std::string theirs = decoded_by_ffmpeg("stream.y4m", "bgr24");
        ASSERT_EQ(theirs.size(), ours.out.size());
        const Difference d = difference(theirs, ours.out);
        EXPECT_LE(d.largest, 3);
        EXPECT_LT(d.mean, 1.0);
    }
}

// The decoder's own 4:2:2 samples as ffmpeg reads them: the stream's pixel
// format and field order; ffmpeg's samples exactly the library's planes
// (libmorvel.h's decode into planes); its BT.601 conversion our RGB within
// its rounding. From field streams, frames and single fields, odd widths too.
TEST_F(Ffmpeg, TheDecodersOwnSamplesGoOutAsFfmpegReadsThem) {
    struct Case {
        std::vector<std::string> selection;
        int width, height;
        const char *field_order;
    } const cases[] = {
        {{"--type", "0"}, 720, 576, "bb"},
        {{"--size", "360x288"}, 360, 288, "progressive"},
        {{"--size", "45x31"}, 45, 31, "progressive"},
    };
    for (const Case &c : cases) {
        std::vector<uint32_t> all;
        for (unsigned seed = 0; seed < 2; ++seed) {
            const encode::EncodedPicture p = encode_test_picture(c.width, c.height, 60 + seed);
            all.insert(all.end(), p.words.begin(), p.words.end());
        }
        write_field_file(path("s.fields"), all, WordOrder::big_endian);
        // The C interface's planes of the same words.
        std::vector<uint8_t> big_endian = bytes_from_words(all, WordOrder::big_endian);
        std::vector<std::string> raw_args = {"decode", "--stream", "--raw", "s.fields"};
        raw_args.insert(raw_args.end(), c.selection.begin(), c.selection.end());
        const ToolRun rgb = run(raw_args);
        ASSERT_EQ(rgb.status, 0) << rgb.err;
        for (const char *format : {"yuv422p", "yuv422p10"}) {
            SCOPED_TRACE(case_name({c.selection, 0, 0, c.width, c.height, "", "", ' ', ""}) + format);
            const bool ten = std::string(format) == "yuv422p10";
            std::vector<std::string> args = {"decode", "--stream", "--y4m", "--pixel-format", format, "s.fields"};
            args.insert(args.end(), c.selection.begin(), c.selection.end());
            const ToolRun stream = run(args);
            ASSERT_EQ(stream.status, 0) << stream.err;
            EXPECT_NE(stream.out.substr(0, stream.out.find('\n')).find(ten ? " C422p10 XCOLORRANGE=LIMITED" : " C422 XCOLORRANGE=LIMITED"),
                      std::string::npos);
            write_bytes(path("s.y4m"), bytes_of(stream.out));
            std::map<std::string, std::string> seen = probe("s.y4m", true);
            EXPECT_EQ(seen["pix_fmt"], ten ? "yuv422p10le" : "yuv422p");
            EXPECT_EQ(seen["field_order"], c.field_order);
            EXPECT_EQ(seen["color_range"], "tv");
            EXPECT_EQ(seen["nb_read_frames"], "2");

            const std::string theirs = decoded_by_ffmpeg("s.y4m", ten ? "yuv422p10le" : "yuv422p");
            EXPECT_TRUE(theirs == y4m_planes(stream.out, c.width, c.height, true, ten ? 2 : 1));
            std::string library;
            morvel_decoder *decoder = morvel_decoder_create();
            std::size_t at = 0;
            for (unsigned seed = 0; seed < 2; ++seed) {
                const std::size_t bytes = encode_test_picture(c.width, c.height, 60 + seed).words.size() * 4;
                morvel_decode_params params;
                morvel_decode_params_init(&params);
                params.width = static_cast<uint32_t>(c.width);
                params.height = static_cast<uint32_t>(c.height);
                morvel_planes planes;
                ASSERT_EQ(morvel_planes_layout(params.width, params.height, ten ? 10 : 8, &planes), MORVEL_OK);
                std::string y(planes.y_size, '\0'), u(planes.u_size, '\0'), v(planes.v_size, '\0');
                planes.y = y.data();
                planes.u = u.data();
                planes.v = v.data();
                EXPECT_EQ(morvel_decode_planes(decoder, big_endian.data() + at, bytes, &params, &planes, nullptr),
                          MORVEL_OK);
                library += y + u + v;
                at += bytes;
            }
            morvel_decoder_destroy(decoder);
            EXPECT_TRUE(library == theirs) << "the stream's samples are not the library's planes";

            // At an odd width ffmpeg's conversion goes through its scaler,
            // which interpolates the chroma between pairs instead of giving
            // both pixels of a pair their own.
            if (c.width % 2 != 0) continue;
            const std::string converted = decoded_by_ffmpeg("s.y4m", "bgr24");
            ASSERT_EQ(converted.size(), rgb.out.size());
            // ffmpeg's own conversion of 4:2:2 rounds through 8-bit tables
            // (a mean of 1.1 on pictures whose 4:4:4 stream it gives back
            // within 0.5); a wrong range or matrix moves colours by 10 and more.
            const Difference d = difference(converted, rgb.out);
            EXPECT_LE(d.largest, 4);
            EXPECT_LT(d.mean, 1.5);
        }
    }
}

// A video made by ffmpeg, through encode --stream into a field stream and
// out of decode --stream back into ffmpeg: the same number of pictures, in
// order, at the size, rate and field order of the source (a field stream
// carries no rate: --fps gives one that is not its size's default).
TEST_F(Ffmpeg, AVideoComesBackThroughAFieldStreamInOrderAtItsSizeRateAndFieldOrder) {
    struct Case {
        int width, height;
        const char *rate;              // the source's, as ffmpeg writes it
        std::vector<std::string> fps;  // for decode
        const char *probed_rate;
    } const cases[] = {
        {720, 576, "25", {}, "25/1"},
        {720, 486, "30000/1001", {}, "30000/1001"},
        {720, 576, "24", {"--fps", "24"}, "24/1"},
    };
    constexpr int kPictures = 5;
    for (const Case &c : cases) {
        const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
        SCOPED_TRACE(size + " at " + c.rate);
        // Interlaced, bottom field first, as the stream's frames are.
        const std::string source = "testsrc=size=" + size + ":rate=" + c.rate + ",setfield=bff";
        const ToolRun made = run_program({"sh", "-c",
                                          "ffmpeg -v error -nostdin -f lavfi -i " + source + " -frames:v " +
                                              std::to_string(kPictures) +
                                              " -pix_fmt yuv422p -field_order bb -f yuv4mpegpipe - | tee source.y4m | morvel encode - "
                                              "--stream -o video.fields"});
        ASSERT_EQ(made.status, 0) << made.err;
        std::vector<std::string> args = {"decode", "--stream", "--y4m", "--pixel-format", "yuv422p10", "--size", size,
                                         "video.fields"};
        args.insert(args.end(), c.fps.begin(), c.fps.end());
        const ToolRun back = run(args);
        ASSERT_EQ(back.status, 0) << back.err;
        write_bytes(path("back.y4m"), bytes_of(back.out));
        std::map<std::string, std::string> seen = probe("back.y4m", true);
        EXPECT_EQ(seen["nb_read_frames"], std::to_string(kPictures));
        EXPECT_EQ(seen["width"], std::to_string(c.width));
        EXPECT_EQ(seen["height"], std::to_string(c.height));
        EXPECT_EQ(seen["r_frame_rate"], c.probed_rate);
        EXPECT_EQ(probe("source.y4m")["field_order"], "bb");
        EXPECT_EQ(seen["field_order"], "bb");
        // Each picture is nearest its own source picture: the order is kept.
        const std::string ours = decoded_by_ffmpeg("back.y4m", "rgb24");
        const std::string theirs = decoded_by_ffmpeg("source.y4m", "rgb24");
        const std::size_t frame = static_cast<std::size_t>(c.width) * static_cast<std::size_t>(c.height) * 3;
        ASSERT_EQ(ours.size(), kPictures * frame);
        ASSERT_EQ(theirs.size(), kPictures * frame);
        for (int i = 0; i < kPictures; ++i) {
            double nearest = 1e9;
            int which = -1;
            for (int j = 0; j < kPictures; ++j) {
                const double mean = difference(theirs.substr(static_cast<std::size_t>(i) * frame, frame),
                                               ours.substr(static_cast<std::size_t>(j) * frame, frame))
                                        .mean;
                if (mean < nearest) {
                    nearest = mean;
                    which = j;
                }
            }
            EXPECT_EQ(which, i);
            EXPECT_LT(nearest, 3.0);
        }
    }
}

// A 4:2:2 10-bit video (the test photograph panned) through encode --stream:
// its samples come back closer through --pixel-format yuv422p10 than
// through the RGB route (the 4:4:4 stream that ffmpeg brings back to 4:2:2),
// which adds the RGB bitmap's rounding and its clamp.
TEST_F(Ffmpeg, The422SamplesGiveA422SourceBackCloserThanTheRgbRoute) {
    const std::string photo = (fs::path(MORVEL_SOURCE_DIR) / "tests" / "data" / "seeding_360x288.ppm").string();
    ASSERT_EQ(run_program({"ffmpeg", "-v", "error", "-nostdin", "-loop", "1", "-i", photo, "-vf",
                           "scale=800:640,crop=720:576:x=n*6:y=n*3,format=yuv422p10le", "-frames:v", "3",
                           "-field_order", "bb", "-strict", "-1", "-f", "yuv4mpegpipe", "source.y4m"})
                  .status,
              0);
    const ToolRun coded = run({"encode", "source.y4m", "--stream", "-o", "v.fields", "--quality", "90"});
    ASSERT_EQ(coded.status, 0) << coded.err;
    const ToolRun samples = run({"decode", "--stream", "--y4m", "--pixel-format", "yuv422p10", "v.fields"});
    ASSERT_EQ(samples.status, 0) << samples.err;
    write_bytes(path("samples.y4m"), bytes_of(samples.out));
    const ToolRun rgb = run({"decode", "--stream", "--y4m", "v.fields"});
    ASSERT_EQ(rgb.status, 0) << rgb.err;
    write_bytes(path("rgb.y4m"), bytes_of(rgb.out));
    const std::string source = decoded_by_ffmpeg("source.y4m", "yuv422p10le");
    const std::string direct = decoded_by_ffmpeg("samples.y4m", "yuv422p10le");
    const std::string route = decoded_by_ffmpeg("rgb.y4m", "yuv422p10le");
    ASSERT_EQ(direct.size(), source.size());
    ASSERT_EQ(route.size(), source.size());
    // PSNR of 10-bit samples.
    const auto psnr10 = [&](const std::string &a) {
        double squared = 0;
        for (std::size_t i = 0; i + 1 < a.size(); i += 2) {
            const int x = static_cast<uint8_t>(a[i]) | static_cast<uint8_t>(a[i + 1]) << 8;
            const int y = static_cast<uint8_t>(source[i]) | static_cast<uint8_t>(source[i + 1]) << 8;
            squared += static_cast<double>((x - y) * (x - y));
        }
        return 10.0 * std::log10(1023.0 * 1023.0 * static_cast<double>(a.size() / 2) / squared);
    };
    const double ours = psnr10(direct), theirs = psnr10(route);
    // 65.7 against 57.0 dB when written.
    EXPECT_GT(ours, theirs + 3.0) << ours << " dB against " << theirs << " dB through RGB";
}

// 10 log10(255^2 / mean squared difference) of two runs of bytes.
double psnr_of(const std::string &a, const std::string &b) {
    double squared = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const double d = static_cast<double>(static_cast<uint8_t>(a[i])) - static_cast<uint8_t>(b[i]);
        squared += d * d;
    }
    return squared == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 * static_cast<double>(a.size()) / squared);
}

// Every layout ffmpeg's y4m muxer writes, and its image2pipe streams, through
// a pipe into morvel encode: each picture decodes to what ffmpeg makes of the
// same stream (with its fieldorder filter where the video is top field
// first), within the rounding of the conversions and a fine quality. A wrong
// range, matrix, plane order, field order or picture order costs 10 dB and
// more.
TEST_F(Ffmpeg, EveryLayoutItWritesEncodesAsItsOwnPictures) {
    struct Case {
        const char *name;
        std::vector<std::string> output;  // ffmpeg's output options
        const char *header;               // what its y4m header must say, to be sure of the layout
        const char *reference = "";       // a filter for ffmpeg's own view
    } cases[] = {
        {"4:2:2", {"-pix_fmt", "yuv422p", "-f", "yuv4mpegpipe"}, " C422 "},
        {"4:2:2 10-bit", {"-pix_fmt", "yuv422p10le", "-strict", "-1", "-f", "yuv4mpegpipe"}, " C422p10 "},
        {"4:2:0 jpeg", {"-pix_fmt", "yuv420p", "-f", "yuv4mpegpipe"}, " C420jpeg "},
        {"4:2:0 mpeg2",
         {"-pix_fmt", "yuv420p", "-chroma_sample_location", "left", "-f", "yuv4mpegpipe"},
         " C420mpeg2 "},
        {"4:2:0 paldv",
         {"-pix_fmt", "yuv420p", "-chroma_sample_location", "topleft", "-f", "yuv4mpegpipe"},
         " C420paldv "},
        {"4:2:0 10-bit", {"-pix_fmt", "yuv420p10le", "-strict", "-1", "-f", "yuv4mpegpipe"}, " C420p10 "},
        {"4:2:0 bottom field first",
         {"-vf", "setfield=bff", "-pix_fmt", "yuv420p", "-f", "yuv4mpegpipe"},
         " Ib A"},
        {"4:4:4", {"-pix_fmt", "yuv444p", "-f", "yuv4mpegpipe"}, " C444 "},
        {"4:4:4 10-bit", {"-pix_fmt", "yuv444p10le", "-strict", "-1", "-f", "yuv4mpegpipe"}, " C444p10 "},
        {"4:4:4 alpha", {"-pix_fmt", "yuva444p", "-strict", "-1", "-f", "yuv4mpegpipe"}, " C444alpha "},
        {"mono", {"-pix_fmt", "gray", "-f", "yuv4mpegpipe"}, " Cmono XCOLORRANGE=FULL"},
        {"mono 10-bit", {"-pix_fmt", "gray10le", "-strict", "-1", "-f", "yuv4mpegpipe"}, " Cmono10 "},
        {"full range", {"-pix_fmt", "yuvj422p", "-f", "yuv4mpegpipe"}, " C422 XYSCSS=422 XCOLORRANGE=FULL"},
        {"top field first",
         {"-vf", "setfield=tff", "-pix_fmt", "yuv422p", "-f", "yuv4mpegpipe"},
         " It A",
         "fieldorder=bff"},
        {"image2pipe PPM", {"-c:v", "ppm", "-f", "image2pipe"}, "P6"},
        {"image2pipe PNG", {"-c:v", "png", "-f", "image2pipe"}, "PNG"},
    };
    constexpr int kFrames = 3;
    const std::size_t frame_bytes = 720 * 576 * 3;
    const std::string photo = (fs::path(MORVEL_SOURCE_DIR) / "tests/data/seeding_360x288.ppm").string();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A pan across the photograph: a different picture each frame.
        const std::string pan = "scale=800:640,crop=720:576:x=n*6:y=n*3";
        std::vector<std::string> make = {"ffmpeg", "-v", "error", "-y", "-loop", "1", "-i", photo, "-frames:v",
                                         std::to_string(kFrames)};
        std::vector<std::string> output = c.output;
        if (output[0] == "-vf")
            output[1] = pan + "," + output[1];
        else
            make.insert(make.end(), {"-vf", pan});
        make.insert(make.end(), output.begin(), output.end());
        make.push_back("video");
        ASSERT_EQ(run_program(make).status, 0);
        const std::vector<uint8_t> video = read_bytes(path("video"));
        const std::string start(video.begin(), video.begin() + 100);
        EXPECT_NE(start.find(c.header), std::string::npos) << start.substr(0, 80);

        fs::remove_all(path("out"));
        const ToolRun encoded = run_program({"sh", "-c", "cat video | morvel encode - --quality 95 -q -o out"});
        ASSERT_EQ(encoded.status, 0) << encoded.err;
        std::vector<std::string> decode = {"decode", "--raw", "--type", "0"};
        for (int f = 1; f <= kFrames; ++f) decode.push_back(numbered("out/picture-00000", f, ".field"));
        const ToolRun ours = run(decode);
        ASSERT_EQ(ours.status, 0) << ours.err;

        std::vector<std::string> view = {"ffmpeg", "-v", "error", "-i", "video"};
        if (*c.reference) view.insert(view.end(), {"-vf", c.reference});
        view.insert(view.end(), {"-f", "rawvideo", "-pix_fmt", "bgr24", "-"});
        const ToolRun theirs = run_program(view);
        ASSERT_EQ(theirs.status, 0) << theirs.err;
        ASSERT_EQ(theirs.out.size(), kFrames * frame_bytes);
        ASSERT_EQ(ours.out.size(), theirs.out.size());
        for (int f = 0; f < kFrames; ++f)
            EXPECT_GT(psnr_of(ours.out.substr(f * frame_bytes, frame_bytes),
                              theirs.out.substr(f * frame_bytes, frame_bytes)),
                      42.0)
                << "picture " << f + 1;
    }
}

// The fenced block of shell commands after the recipes' heading of the tool's
// documentation.
std::vector<std::string> documented_recipes() {
    std::ifstream doc(fs::path(MORVEL_SOURCE_DIR) / "docs" / "tool.md");
    std::vector<std::string> commands;
    bool in_section = false, in_block = false;
    for (std::string line; std::getline(doc, line);) {
        if (!in_section) {
            in_section = line == "### Recipes with ffmpeg";
        } else if (!in_block) {
            in_block = line == "```sh";
        } else if (line == "```") {
            break;
        } else if (!line.empty() && line[0] != '#') {
            commands.push_back(line);
        }
    }
    return commands;
}

TEST_F(Ffmpeg, TheDocumentedRecipesRunAsWritten) {
    fs::create_directory(path("fields"));
    for (int i = 0; i < 12; ++i) {
        const encode::EncodedPicture picture = encode_test_picture(720, 576, 40 + static_cast<unsigned>(i));
        write_field_file(path(numbered("fields/f", 10 + i, ".field")), picture.words, WordOrder::big_endian);
    }
    // And a field stream of them: the field files back to back.
    const ToolRun cat = run_program({"sh", "-c", "cat fields/*.field > recording.fields"});
    ASSERT_EQ(cat.status, 0);
    // Eight frames of an interlaced video, top field first, as a camera or a
    // broadcast gives them.
    const std::string photo = (fs::path(MORVEL_SOURCE_DIR) / "tests/data/seeding_360x288.ppm").string();
    ASSERT_EQ(run_program({"ffmpeg", "-v", "error", "-loop", "1", "-i", photo, "-frames:v", "8", "-vf",
                           "scale=800:640,crop=720:576:x=n*6:y=n*3,setfield=tff", "-c:v", "ffv1", "clip.mkv"})
                  .status,
              0);
    const std::vector<std::string> commands = documented_recipes();
    ASSERT_EQ(commands.size(), 7u) << "the recipes block of docs/tool.md";
    for (const std::string &command : commands) {
        SCOPED_TRACE(command);
        const ToolRun r = run_program({"sh", "-c", command});
        ASSERT_EQ(r.status, 0) << r.err;
    }

    // The archive holds every picture of the stream exactly, at its field
    // order and aspect ratio.
    std::map<std::string, std::string> archive = probe("archive.mkv", true);
    EXPECT_EQ(archive["codec_name"], "ffv1");
    EXPECT_EQ(archive["nb_read_frames"], "12");
    EXPECT_EQ(archive["sample_aspect_ratio"], "16:15");
    // ffmpeg marks interleaved bottom-first frames "bt" in Matroska.
    EXPECT_TRUE(archive["field_order"] == "bb" || archive["field_order"] == "bt") << archive["field_order"];
    std::vector<std::string> all = {"decode", "--y4m"};
    for (int i = 0; i < 12; ++i) all.push_back(numbered("fields/f", 10 + i, ".field"));
    const ToolRun stream = run(all);
    ASSERT_EQ(stream.status, 0) << stream.err;
    EXPECT_TRUE(decoded_by_ffmpeg("archive.mkv", "yuv444p") == y4m_planes(stream.out, 720, 576)) << "the archive is not lossless";

    // The archive from the stream keeps the decoder's 4:2:2 samples exactly, at 10 bits.
    std::map<std::string, std::string> archive422 = probe("archive-422.mkv", true);
    EXPECT_EQ(archive422["codec_name"], "ffv1");
    EXPECT_EQ(archive422["pix_fmt"], "yuv422p10le");
    EXPECT_EQ(archive422["nb_read_frames"], "12");
    EXPECT_EQ(archive422["sample_aspect_ratio"], "16:15");
    EXPECT_TRUE(archive422["field_order"] == "bb" || archive422["field_order"] == "bt") << archive422["field_order"];
    const ToolRun samples =
        run({"decode", "--stream", "--y4m", "--pixel-format", "yuv422p10", "recording.fields"});
    ASSERT_EQ(samples.status, 0) << samples.err;
    EXPECT_TRUE(decoded_by_ffmpeg("archive-422.mkv", "yuv422p10le") == y4m_planes(samples.out, 720, 576, true, 2))
        << "the 4:2:2 archive is not lossless";

    // The viewing copy: H.264, one picture per field, shown at 4:3.
    std::map<std::string, std::string> view = probe("view.mp4", true);
    EXPECT_EQ(view["codec_name"], "h264");
    EXPECT_EQ(view["nb_read_frames"], "24");
    EXPECT_EQ(view["sample_aspect_ratio"], "16:15");
    EXPECT_EQ(view["display_aspect_ratio"], "4:3");

    // The contact sheet: 4 x 3 pictures of type 1 at square pixels, 384 x 288 each.
    const RgbImage sheet = read_image(path("sheet.png"));
    EXPECT_EQ(sheet.width, 4 * 384);
    EXPECT_EQ(sheet.height, 3 * 288);

    // The video's field stream: its eight frames, two fields each, the
    // first of them the video's first picture brought to bottom field first.
    const std::vector<uint8_t> fields = read_bytes(path("clip.fields"));
    std::vector<std::size_t> starts;  // of each field: a delimiter, then the header's marker and code 0
    for (std::size_t at = 0; at + 6 <= fields.size(); at += 4)
        if (fields[at] == 0xFF && fields[at + 1] == 0xFF && fields[at + 2] == 0xFF && fields[at + 3] == 0xFF &&
            (fields[at + 4] == '@' || fields[at + 4] == 'A') && fields[at + 5] == 0)
            starts.push_back(at);
    ASSERT_EQ(starts.size(), 16u);
    write_bytes(path("first.field"), std::vector<uint8_t>(fields.begin(), fields.begin() + starts[2]));
    const ToolRun first = run({"decode", "--raw", "first.field"});
    ASSERT_EQ(first.status, 0) << first.err;
    const ToolRun source = run_program({"ffmpeg", "-v", "error", "-i", "clip.mkv", "-vf", "fieldorder=bff",
                                        "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "bgr24", "-"});
    ASSERT_EQ(source.out.size(), first.out.size());
    EXPECT_GT(psnr_of(first.out, source.out), 38.0);
    // And back: the video's eight frames, bottom field first, at 4:2:2 10-bit,
    // each the source's picture.
    std::map<std::string, std::string> back = probe("clip-back.mkv", true);
    EXPECT_EQ(back["nb_read_frames"], "8");
    EXPECT_EQ(back["pix_fmt"], "yuv422p10le");
    EXPECT_TRUE(back["field_order"] == "bb" || back["field_order"] == "bt") << back["field_order"];
    const std::string round = decoded_by_ffmpeg("clip-back.mkv", "bgr24");
    const ToolRun all_source = run_program({"ffmpeg", "-v", "error", "-i", "clip.mkv", "-vf", "fieldorder=bff",
                                            "-f", "rawvideo", "-pix_fmt", "bgr24", "-"});
    ASSERT_EQ(round.size(), all_source.out.size());
    const std::size_t frame = 720 * 576 * 3;
    for (std::size_t f = 0; f < 8; ++f)
        EXPECT_GT(psnr_of(round.substr(f * frame, frame), all_source.out.substr(f * frame, frame)), 38.0) << f;

    std::map<std::string, std::string> gif = probe("clip.gif", true);
    EXPECT_EQ(gif["codec_name"], "gif");
    EXPECT_EQ(gif["nb_read_frames"], "12");
    EXPECT_EQ(gif["width"], "192");
    EXPECT_EQ(gif["height"], "144");
}

}  // namespace
}  // namespace morvel::cli::test
