// morvel encode: picture files in, field files out, the same words the
// encoder's own interface gives.
#include <sys/stat.h>

#include <array>
#include <cmath>
#include <cstring>

#include "cli/field_file.h"
#include "cli/image.h"
#include "encode/encoder.h"
#include "encode/target_rate.h"
#include "pictures/picture_file.h"
#include "tool_runner.h"

namespace morvel::cli::test {
namespace {

// The bytes depend on nothing but the size, so a picture can be rebuilt later with the same
// arguments and compared. The first term runs from 0 to 125 and the row number modulo 64 adds 0 to
// 63, so the sum peaks at 188 and fits a byte. The width must not be zero, because the row is
// found by dividing by it.
RgbImage pattern(int width, int height) {
    RgbImage image;
    image.width = width;
    image.height = height;
    // The cast comes first so that the product is computed in size_t and not in int.
    image.rgb.resize(static_cast<std::size_t>(width) * height * 3);
    for (std::size_t i = 0; i < image.rgb.size(); ++i)
        image.rgb[i] = static_cast<uint8_t>((i * 7919) % 251 / 2 + ((i / 3 / width) % 64));
    return image;
}

// The reference answer for RGB input: the encoder is called in this process, without the tool. A
// failed encode is recorded by EXPECT_EQ, but the function still returns whatever words are in the
// result, so the comparison that follows may fail as well. Effort 1 is what the tests expect of a
// tool run without --effort.
std::vector<uint32_t> encoder_words(const RgbImage &image, double quality, int effort = 1) {
    encode::EncoderSettings settings;
    settings.quality = quality;
    settings.effort = effort;
    encode::EncodedPicture out;
    EXPECT_EQ(encode::encode_picture(image.view(), settings, out), encode::EncodeStatus::kOk);
    return out.words;
}

class EncodeCommand : public ToolTest {};

// A YUV4MPEG2 stream of 4:2:2 frames (gradients that move from frame to
// frame, with noise), and each frame's planes as the encoder takes them.
struct Video {
    // The whole stream as it goes to disk or into a pipe: the header, then each frame's marker and
    // samples.
    std::vector<uint8_t> bytes;
    // Indexed by frame, then by plane: 0 is luma, 1 and 2 are chroma. The values are in 8-bit
    // units less 128 whatever the bit depth, with fractions for deeper samples.
    std::vector<std::array<std::vector<float>, 3>> planes;

    // The view borrows the planes, so the Video must outlive it. The size is not stored here: the
    // caller must pass the width and height given to video_422, or the strides will not match the
    // rows. Chroma has half the columns, rounded up, and as many rows as luma; a width of 91 gives
    // a chroma stride of 46.
    encode::YuvView view(std::size_t frame, int width, int height) const {
        return {planes[frame][0].data(),
                planes[frame][1].data(),
                planes[frame][2].data(),
                width,
                height,
                static_cast<size_t>(width),
                static_cast<size_t>((width + 1) / 2)};
    }
};

// Builds the stream and the expected planes in one pass from the same samples, so the two cannot
// drift apart. The depth must be at least 8, since the scale is a shift by bits - 8. With 8 bits
// the layout tag is C422, with 10 it is C422p10. Later tests edit the F25:1 and Ib tokens of this
// header in place, so a change to either must be followed there.
Video video_422(int width, int height, int bits, int frames, const std::string &extra = "") {
    Video v;
    const std::string header = "YUV4MPEG2 W" + std::to_string(width) + " H" + std::to_string(height) +
                               " F25:1 Ib A16:15 C" + (bits == 8 ? "422" : "422p" + std::to_string(bits)) + extra +
                               "\n";
    v.bytes.assign(header.begin(), header.end());
    const int widths[3] = {width, (width + 1) / 2, (width + 1) / 2};
    // The step of one 8-bit level at this depth: 1 for 8 bits, 4 for 10.
    const uint32_t scale = 1u << (bits - 8);
    // The seed is set afresh on every call, so equal arguments give an equal stream. A test below
    // relies on this when it builds the same one-frame video twice.
    uint32_t noise = 77;
    for (int f = 0; f < frames; ++f) {
        for (const char c : std::string("FRAME\n")) v.bytes.push_back(static_cast<uint8_t>(c));
        std::array<std::vector<float>, 3> planes;
        for (int k = 0; k < 3; ++k)
            for (int r = 0; r < height; ++r)
                for (int x = 0; x < widths[k]; ++x) {
                    // A linear congruential step; unsigned arithmetic wraps modulo 2^32, so the
                    // sequence is the same on every machine.
                    noise = noise * 1664525u + 1013904223u;
                    // Luma stays within 40 to 199 and chroma within 90 to 159. The 17 * f and 5 *
                    // f * k terms shift the gradient from frame to frame, and the two chroma
                    // planes at different speeds, so a swapped frame or plane shows in the
                    // comparison.
                    const uint32_t base = k == 0 ? 40 + (x * 3 + r + 17 * f) % 160 : 90 + (x + 2 * r + 5 * f * k) % 70;
                    // The top four bits of the noise give 0 to 15. At 8 bits that adds 0 or 1, so
                    // a sample is at most 200; at 10 bits it adds 0 to 7, so at most 199 * 4 + 7 =
                    // 803, still below 1024.
                    const uint32_t sample = base * scale + (noise >> 28) * scale / 8;
                    v.bytes.push_back(static_cast<uint8_t>(bits == 8 ? sample : sample & 0xFF));
                    // Deeper samples take two bytes, the low one first: 803 is 0x323 and is
                    // written as 0x23, 0x03.
                    if (bits > 8) v.bytes.push_back(static_cast<uint8_t>(sample >> 8));
                    // The largest 10-bit sample, 803, becomes 803 / 4 - 128 = 72.75. The fraction
                    // is kept, so an expectation built from these planes also catches a tool that
                    // rounds 10-bit video to 8 bits.
                    planes[k].push_back(static_cast<float>(sample) / static_cast<float>(scale) - 128.0f);
                }
        v.planes.push_back(std::move(planes));
    }
    return v;
}

// The reference answer for planar input, as encoder_words is for RGB, but already turned into the
// bytes of a field file. Effort is left at the default of the settings, so a tool run compared
// with this must not pass --effort.
std::vector<uint8_t> field_bytes(const encode::YuvView &view, double quality) {
    encode::EncoderSettings settings;
    settings.quality = quality;
    encode::EncodedPicture out;
    EXPECT_EQ(encode::encode_picture(view, settings, out), encode::EncodeStatus::kOk);
    return bytes_from_words(out.words, WordOrder::big_endian);
}

// Nothing is put between the parts. That is what --stream promises for fields, and how pictures
// follow one another on a single input.
std::vector<uint8_t> joined(const std::vector<std::vector<uint8_t>> &parts) {
    std::vector<uint8_t> all;
    for (const auto &p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

TEST_F(EncodeCommand, AVideosFramesGoStraightIntoTheEncodersPlanes) {
    struct Case {
        // The 91-wide case has an odd width, so its chroma rows are 46 samples, and the 10-bit
        // cases use two bytes for each sample. A reader that halves the width downwards or counts
        // one byte per sample loses its place within the first frame.
        int width, height, bits, frames;
    } cases[] = {{360, 288, 8, 3}, {91, 40, 10, 2}, {720, 576, 10, 2}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " at " + std::to_string(c.bits));
        const Video v = video_422(c.width, c.height, c.bits, c.frames);
        write_bytes(path("v.y4m"), v.bytes);
        // Field files of the previous case must not be left to be read as this one's.
        std::filesystem::remove_all(path("out"));
        const ToolRun r = run({"encode", "v.y4m", "--quality", "80", "-o", "out"});
        ASSERT_EQ(r.status, 0) << r.err;
        for (int f = 0; f < c.frames; ++f) {
            // Files are numbered from 1 and frames here from 0. The prefix already holds five
            // zeros, so this spelling of the six-digit number works for up to nine frames: frame 0
            // is out/v-000001.field.
            const std::string name = numbered("out/v-00000", f + 1, ".field");
            EXPECT_EQ(read_bytes(path(name)), field_bytes(v.view(f, c.width, c.height), 80)) << name;
            EXPECT_NE(r.out.find(numbered("v.y4m picture ", f + 1, " -> ") + name + ": "), std::string::npos) << r.out;
        }
    }
}

TEST_F(EncodeCommand, AFieldStreamIsTheFieldFilesBackToBackWhereverItGoes) {
    const Video v = video_422(180, 144, 8, 5);
    write_bytes(path("v.y4m"), v.bytes);
    std::vector<std::vector<uint8_t>> fields;
    // No run in this test passes --quality, so comparing with 75 also pins the tool's default.
    for (int f = 0; f < 5; ++f) fields.push_back(field_bytes(v.view(f, 180, 144), 75));
    const std::vector<uint8_t> expected = joined(fields);

    // Eight jobs for five frames: pictures may be finished in another order than they were read,
    // yet must be written in stream order.
    const ToolRun file = run({"encode", "v.y4m", "--stream", "-o", "all.fields", "-j", "8"});
    ASSERT_EQ(file.status, 0) << file.err;
    EXPECT_EQ(read_bytes(path("all.fields")), expected);
    EXPECT_NE(file.out.find("v.y4m picture 5 -> all.fields: 180x144, 1 field"), std::string::npos) << file.out;

    // Standard output from a pipe, one thread: the same bytes, the reports on
    // standard error.
    RunStreams piped;
    piped.stdin_bytes.emplace(v.bytes.begin(), v.bytes.end());
    const ToolRun out = run({"encode", "-", "--stream", "-o", "-", "-j", "1"}, piped);
    ASSERT_EQ(out.status, 0) << out.err;
    EXPECT_TRUE(bytes_of(out.out) == expected);
    EXPECT_NE(out.err.find("standard input picture 1 -> standard output: "), std::string::npos) << out.err;

    // A reader that stops early ends the tool quietly, as it ends coreutils'
    // tools: these fields fill the pipe, so that the tool writes on after
    // head has gone.
    write_bytes(path("big.y4m"), video_422(720, 576, 8, 2).bytes);
    // PIPESTATUS is a bash array, hence bash and not sh; its first entry is the exit status of
    // morvel and not that of head. 141 is 128 + 13, the shell's way of giving death by SIGPIPE.
    const ToolRun closed = run_program(
        {"bash", "-c", "morvel encode big.y4m --stream -o - -q | head -c 100 >/dev/null; echo ${PIPESTATUS[0]}"});
    EXPECT_EQ(closed.out, "141\n");
    EXPECT_EQ(closed.err, "");

    // FIFOs both ways: the video from one, the stream into another that a
    // program reads.
    ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(path("video").c_str(), 0600), 0);
    // Opening a FIFO blocks until its other end is open too, so both cats run in the background
    // while the tool works. The wait lets the reading cat finish the file got before the test
    // looks at it.
    const ToolRun fifo = run_program(
        {"sh", "-c", "cat fifo > got & cat v.y4m > video & morvel encode video --stream -o fifo -q; wait"});
    ASSERT_EQ(fifo.status, 0) << fifo.err;
    EXPECT_EQ(read_bytes(path("got")), expected);

    // The words in the machine's order, picture after picture.
    const ToolRun native = run({"encode", "v.y4m", "--stream", "--native-order", "-o", "native.fields"});
    ASSERT_EQ(native.status, 0) << native.err;
    std::vector<uint8_t> swapped = expected;
    // Turns each four-byte word round, 01 02 03 04 becoming 04 03 02 01, which is the native order
    // on a little-endian machine. The expected bytes are whole 32-bit words, so no tail is left
    // over.
    for (std::size_t i = 0; i + 3 < swapped.size(); i += 4) std::reverse(swapped.begin() + i, swapped.begin() + i + 4);
    EXPECT_EQ(read_bytes(path("native.fields")), swapped);
}

TEST_F(EncodeCommand, PicturesBackToBackOnOneInputEachBecomeAFieldFile) {
    // As ffmpeg -f image2pipe writes them: here PPM, then PNG and BMP.
    std::vector<RgbImage> images;
    for (int i = 0; i < 3; ++i) {
        RgbImage image = pattern(96, 72);
        // The masks are 0, 50 and 100, so the first picture is the plain pattern and the other two
        // differ from it and from each other. Pictures read out of order would give the wrong
        // fields.
        for (std::size_t k = 0; k < image.rgb.size(); k += 11) image.rgb[k] ^= static_cast<uint8_t>(i * 50);
        images.push_back(image);
    }
    Bitmap bitmap;
    bitmap.width = 96;
    bitmap.height = 72;
    bitmap.bytes.resize(Bitmap::row_size(96, 24) * 72);
    // BMP keeps its rows from the bottom up and its pixels as blue, green, red. Picture row 0
    // therefore goes to bitmap row 71, and byte c = 0 of a pixel takes the picture's byte 2.
    for (int r = 0; r < 72; ++r)
        for (int x = 0; x < 96; ++x)
            for (int c = 0; c < 3; ++c)
                bitmap.bytes[static_cast<std::size_t>(71 - r) * Bitmap::row_size(96, 24) + x * 3 + c] =
                    images[2].rgb[(r * 96 + x) * 3 + 2 - c];
    // Nothing marks where one picture ends, so the tool has to find each end from the format
    // itself before it can begin the next.
    const std::vector<uint8_t> stream = joined({encode_ppm(images[0]), encode_png(images[1]), encode_bmp(bitmap)});
    RunStreams piped;
    piped.stdin_bytes.emplace(stream.begin(), stream.end());
    const ToolRun r = run({"encode", "-", "--quality", "60", "-o", "out"}, piped);
    ASSERT_EQ(r.status, 0) << r.err;
    for (int i = 0; i < 3; ++i) {
        // Standard input has no file name to borrow, so its pictures are called picture.
        const std::string name = numbered("out/picture-00000", i + 1, ".field");
        EXPECT_EQ(read_bytes(path(name)), bytes_from_words(encoder_words(images[i], 60), WordOrder::big_endian))
            << name;
    }
    EXPECT_NE(r.out.find("standard input picture 3 -> out/picture-000003.field: 96x72, 1 field"), std::string::npos)
        << r.out;

    // A file of them, into a folder that exists; a single picture into a
    // folder is named after it.
    write_bytes(path("frames.ppm"), stream);
    write_bytes(path("one.ppm"), encode_ppm(images[0]));
    // Only the first of the three pictures is a PPM, so the file's extension cannot decide the
    // format; each picture is known by its own bytes. The second, compared below, is the PNG.
    const ToolRun named = run({"encode", "frames.ppm", "--quality", "60", "-o", "out"});
    ASSERT_EQ(named.status, 0) << named.err;
    EXPECT_EQ(read_bytes(path("out/frames-000002.field")), read_bytes(path("out/picture-000002.field")));
    // A lone picture takes the plain name one.field, with no number.
    const ToolRun one = run({"encode", "one.ppm", "--quality", "60", "-o", "out"});
    ASSERT_EQ(one.status, 0) << one.err;
    EXPECT_EQ(read_bytes(path("out/one.field")), read_bytes(path("out/picture-000001.field")));
}

TEST_F(EncodeCommand, SeveralPicturesNeverGoSilentlyIntoOneFile) {
    const Video v = video_422(64, 48, 8, 2);
    write_bytes(path("v.y4m"), v.bytes);
    write_bytes(path("taken.field"), {'o', 'l', 'd'});
    const ToolRun file = run({"encode", "v.y4m", "-o", "taken.field"});
    // In these tests status 2 goes with a command line that cannot be carried out as given, and
    // status 1 with an input that cannot be encoded.
    EXPECT_EQ(file.status, 2);
    EXPECT_NE(file.err.find("v.y4m holds several pictures: -o names the folder for their field files, and "
                            "taken.field is not one (--stream writes them all to one output)"),
              std::string::npos)
        << file.err;
    EXPECT_EQ(read_bytes(path("taken.field")), (std::vector<uint8_t>{'o', 'l', 'd'}));
    const ToolRun out = run({"encode", "v.y4m", "-o", "-"});
    EXPECT_EQ(out.status, 2);
    EXPECT_TRUE(out.out.empty());
    EXPECT_NE(out.err.find("standard output is not one"), std::string::npos) << out.err;
    // One frame is one picture: the field file -o names.
    write_bytes(path("one.y4m"), video_422(64, 48, 8, 1).bytes);
    const ToolRun one = run({"encode", "one.y4m", "-o", "taken.field"});
    ASSERT_EQ(one.status, 0) << one.err;
    // The temporary Video lives until the end of this full expression, so the view into it is
    // still valid while field_bytes encodes. The old contents of taken.field are gone: one picture
    // may replace an existing file.
    EXPECT_EQ(read_bytes(path("taken.field")), field_bytes(video_422(64, 48, 8, 1).view(0, 64, 48), 75));
}

TEST_F(EncodeCommand, BadVideosAreNamedOnceAndOutputsStayWholeOrUntouched) {
    const Video v = video_422(64, 48, 8, 3);
    // A 64x48 frame of 4:2:2 is 64 * 48 * 2 = 6144 bytes. Taking 100 off the end leaves 6044 in
    // the third frame and the first two whole, which are the numbers the message below must give.
    const std::vector<uint8_t> cut(v.bytes.begin(), v.bytes.end() - 100);
    write_bytes(path("cut.y4m"), cut);
    write_bytes(path("nosize.y4m"), bytes_of("YUV4MPEG2 W64 C422\nFRAME\n"));
    write_bytes(path("badsize.y4m"), bytes_of("YUV4MPEG2 W64 H4x8 C422\nFRAME\n"));
    write_bytes(path("c411.y4m"), bytes_of("YUV4MPEG2 W64 H48 C411 XYSCSS=411\nFRAME\n"));
    write_bytes(path("big.y4m"), video_422(810, 8, 8, 3).bytes);
    std::vector<uint8_t> ppms = joined({encode_ppm(pattern(32, 24)), encode_ppm(pattern(32, 24))});
    // Seven bytes fewer cut into the second picture's pixels and leave the first whole.
    ppms.resize(ppms.size() - 7);
    write_bytes(path("cut.ppm"), ppms);
    struct Case {
        const char *name;
        std::vector<std::string> args;
        int status;
        const char *message;
        std::vector<std::string> files;  // what the output folder holds afterwards
    } cases[] = {
        {"no size", {"nosize.y4m", "-o", "out"}, 1, "nosize.y4m: the YUV4MPEG2 stream header gives no height (H)", {}},
        {"unreadable size", {"badsize.y4m", "-o", "out"}, 1, "badsize.y4m: the stream header's height \"H4x8\"", {}},
        {"4:1:1", {"c411.y4m", "-o", "out"}, 1, "c411.y4m: the colour layout C411 is not supported", {}},
        {"beyond the decoder",
         {"big.y4m", "-o", "out"},
         1,
         "big.y4m: 810x8 cannot be encoded (6 to 800 wide, 6 to 600 high); pass --size with --fit or --crop",
         {}},
        {"a frame cut short",
         {"cut.y4m", "-o", "out"},
         1,
         "cut.y4m: picture 3: the input ends inside the frame, after 6044 of its 6144 bytes",
         {"cut-000001.field", "cut-000002.field"}},
        {"a picture of a stream cut short",
         {"cut.ppm", "-o", "out"},
         1,
         "cut.ppm: picture 2: PPM file cut short: the input ends inside it",
         {"cut-000001.field"}},
        {"a stream whose frame is cut short", {"cut.y4m", "--stream", "-o", "out"}, 1, "picture 3: the input ends", {}},
        {"a stream of nothing", {"nosize.y4m", "--stream", "-o", "out"}, 1, "gives no height", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The stream cases write out as a plain file and the others as a folder; remove_all clears
        // either, so each case starts with nothing there.
        std::filesystem::remove_all(path("out"));
        std::vector<std::string> args = {"encode"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ToolRun r = run(args);
        EXPECT_EQ(r.status, c.status);
        const std::size_t at = r.err.find(c.message);
        EXPECT_NE(at, std::string::npos) << r.err;
        // If the message is missing altogether, at + 1 wraps round to 0 and this search finds
        // nothing either, so only the check above reports it.
        EXPECT_EQ(r.err.find(c.message, at + 1), std::string::npos) << "said once: " << r.err;
        std::vector<std::string> held;
        // A missing out, or one that is a plain file, leaves the list empty, which is what the
        // cases with no files expect.
        if (std::filesystem::is_directory(path("out")))
            for (const auto &entry : std::filesystem::directory_iterator(path("out")))
                held.push_back(entry.path().filename());
        // Directory iteration has no set order, so the names are sorted before they are compared.
        std::sort(held.begin(), held.end());
        EXPECT_EQ(held, c.files);
    }
    // The stream of the pictures before the cut holds them whole.
    const ToolRun stream = run({"encode", "cut.y4m", "--stream", "-o", "cut.fields"});
    EXPECT_EQ(stream.status, 1);
    EXPECT_EQ(read_bytes(path("cut.fields")),
              joined({field_bytes(v.view(0, 64, 48), 75), field_bytes(v.view(1, 64, 48), 75)}));
    // What is not a picture at all leaves a stream's output as it was.
    write_bytes(path("kept.fields"), {'o', 'l', 'd'});
    // A tool that emptied its output on starting, before it had read a picture, would lose the old
    // bytes here.
    EXPECT_EQ(run({"encode", "nosize.y4m", "--stream", "-o", "kept.fields"}).status, 1);
    EXPECT_EQ(read_bytes(path("kept.fields")), (std::vector<uint8_t>{'o', 'l', 'd'}));
}

// A video of another size is cut or scaled as a picture is: the cut keeps
// each pair's chroma and each row's field (an even column and row), and both
// reach the size asked for.
TEST_F(EncodeCommand, AVideoOfAnotherSizeIsCutOrFittedOnlyWhenAsked) {
    // Both sides are odd and larger than 720x576, so the cut has to settle where to begin in each
    // direction.
    const Video v = video_422(731, 581, 10, 2);
    write_bytes(path("big.y4m"), v.bytes);
    const ToolRun refused = run({"encode", "big.y4m", "--type", "0", "-o", "out"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("big.y4m is 731x581, not 720x576: pass --fit or --crop"), std::string::npos)
        << refused.err;
    // The refusal comes before the output folder is made.
    EXPECT_FALSE(std::filesystem::exists(path("out")));

    const ToolRun cut = run({"encode", "big.y4m", "--type", "0", "--crop", "--stream", "-o", "cut.fields"});
    ASSERT_EQ(cut.status, 0) << cut.err;
    // (731 - 720) / 2 = 5 is odd: the cut begins at column 4 (chroma 2), and
    // at row 2.
    std::vector<std::vector<uint8_t>> fields;
    for (int f = 0; f < 2; ++f) {
        std::array<std::vector<float>, 3> planes;
        const int widths[3] = {731, 366, 366}, lefts[3] = {4, 2, 2}, cut_widths[3] = {720, 360, 360};
        // Each row is taken from two rows further down. The last is row 577 of 581, and the chroma
        // cut ends at column 2 + 360 = 362 of 366, so both stay inside the source.
        for (int k = 0; k < 3; ++k)
            for (int r = 0; r < 576; ++r)
                planes[k].insert(planes[k].end(), v.planes[f][k].begin() + (r + 2) * widths[k] + lefts[k],
                                 v.planes[f][k].begin() + (r + 2) * widths[k] + lefts[k] + cut_widths[k]);
        fields.push_back(field_bytes({planes[0].data(), planes[1].data(), planes[2].data(), 720, 576, 720, 360}, 75));
    }
    EXPECT_EQ(read_bytes(path("cut.fields")), joined(fields));

    // Only the size and the name are checked for the fitted video, through the report line; its
    // bytes are not compared.
    const ToolRun fitted = run({"encode", "big.y4m", "--type", "1", "--fit", "-o", "fit"});
    ASSERT_EQ(fitted.status, 0) << fitted.err;
    EXPECT_NE(fitted.out.find("big.y4m picture 2 -> fit/big-000002.field: 360x288, 1 field"), std::string::npos)
        << fitted.out;
}

// A sequence at a target rate over a video is the target-rate encoder's one
// sequence of its frames, whatever -j, and a picture of another size begins
// a new one, as the C interface's encoder does.
TEST_F(EncodeCommand, ATargetRateOverAVideoIsOneSequenceAndANewSizeBeginsAnother) {
    const Video v = video_422(180, 144, 10, 6);
    write_bytes(path("v.y4m"), v.bytes);
    std::vector<std::vector<uint8_t>> expected;
    // This object carries the rate control from picture to picture, so the frames must pass
    // through the same one, in order. That is why the tool's result may not depend on the number
    // of jobs.
    encode::TargetRateEncoder sequence;
    encode::EncoderScratch scratch;
    encode::TargetRateSettings rate;
    rate.bits_per_pixel = 2.0;
    ASSERT_TRUE(encode::target_rate_begin(sequence, 180, 144, rate));
    for (int f = 0; f < 6; ++f) {
        encode::EncodedPicture out;
        ASSERT_EQ(encode::encode_picture_at_rate(sequence, v.view(f, 180, 144), {}, scratch, out),
                  encode::EncodeStatus::kOk);
        expected.push_back(bytes_from_words(out.words, WordOrder::big_endian));
    }
    for (const char *jobs : {"1", "6"}) {
        SCOPED_TRACE(jobs);
        const ToolRun r = run({"encode", "v.y4m", "--target-rate", "2", "--stream", "-o", "seq.fields", "-j", jobs});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(read_bytes(path("seq.fields")), joined(expected));
        // The leading newline makes sure that the summary begins a line of its own, after the
        // pictures' lines.
        EXPECT_NE(r.out.find("\nsequence of 6 pictures: "), std::string::npos) << r.out;
    }

    RgbImage small = pattern(90, 72);
    write_bytes(path("a.png"), encode_png(pattern(180, 144)));
    write_bytes(path("b.png"), encode_png(small));
    write_bytes(path("c.png"), encode_png(small));
    // The picture a.png and the six video frames are all 180x144, which makes the sequence of 7
    // even though they come from two inputs. The last two are 90x72 and make the sequence of 2.
    const ToolRun r = run({"encode", "a.png", "v.y4m", "b.png", "c.png", "--target-rate", "2", "-o", "mixed"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\nsequence of 7 pictures: "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("a new sequence at the target rate begins at 90x72 with b.png\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\nsequence of 2 pictures: "), std::string::npos) << r.out;
    encode::TargetRateEncoder fresh;
    // A newly begun encoder stands for the tool's second sequence: b.field matches it only if
    // nothing of the first sequence's rate control is carried over.
    ASSERT_TRUE(encode::target_rate_begin(fresh, 90, 72, rate));
    encode::EncodedPicture first;
    ASSERT_EQ(encode::encode_picture_at_rate(fresh, small.view(), {}, scratch, first), encode::EncodeStatus::kOk);
    EXPECT_EQ(read_bytes(path("mixed/b.field")), bytes_from_words(first.words, WordOrder::big_endian));
}

// Top field first video is brought to bottom field first where it becomes
// full frames (whose first field is the lower), and said once; a picture of
// one field has no field order and is left as it is.
TEST_F(EncodeCommand, ATopFieldFirstVideoIsBroughtToBottomFieldFirstAndSaysSoOnce) {
    const std::string ib = "Ib";
    // One size that becomes a full frame and one that becomes a single field, so that both the
    // change and its absence are tested.
    for (const auto &[width, height] : {std::pair{640, 480}, std::pair{64, 48}}) {
        SCOPED_TRACE(width);
        const bool full_frame = width == 640;
        Video v = video_422(width, height, 8, 3);
        // The first match is the interlacing token in the header, ahead of any samples; its second
        // letter changes and Ib becomes It.
        std::search(v.bytes.begin(), v.bytes.end(), ib.begin(), ib.end())[1] = 't';
        write_bytes(path("t.y4m"), v.bytes);
        const ToolRun r = run({"encode", "t.y4m", "--stream", "-o", "t.fields"});
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string note = "t.y4m is top field first: each frame moves down a row to bottom field first";
        const std::size_t at = r.err.find(note);
        // The two sides are compared as booleans, so the note must be there for the full frame and
        // must be absent for the single field.
        EXPECT_EQ(at != std::string::npos, full_frame) << r.err;
        if (full_frame) {
            EXPECT_EQ(r.err.find(note, at + 1), std::string::npos) << "said once: " << r.err;
        }
        // Row r of the frame is row r - 1 of the source, the first row its third.
        std::array<std::vector<float>, 3> moved = v.planes[1];
        const int widths[3] = {width, width / 2, width / 2};
        for (int k = 0; k < 3 && full_frame; ++k)
            for (int row = 0; row < height; ++row)
                std::copy_n(v.planes[1][k].begin() + (row == 0 ? 2 : row - 1) * widths[k], widths[k],
                            moved[k].begin() + row * widths[k]);
        const encode::YuvView view{moved[0].data(), moved[1].data(), moved[2].data(),
                                   width,           height,          static_cast<size_t>(width),
                                   static_cast<size_t>(width / 2)};
        // How many bytes the first picture took is not known here, so the second one's bytes are
        // searched for anywhere in the stream.
        const std::vector<uint8_t> all = read_bytes(path("t.fields"));
        const std::vector<uint8_t> second = field_bytes(view, 75);
        EXPECT_NE(std::search(all.begin(), all.end(), second.begin(), second.end()), all.end());
    }
}

// Field files keep no frame rate: a video whose rate is not the one a decode
// gives pictures of its size says once which --fps brings it back.
TEST_F(EncodeCommand, AVideoAtARateTheFieldsDoNotImplySaysWhichFpsGivesItBack) {
    // The implied rate goes by the height that is encoded, not the height of the source: 48 and
    // 576 lines give 25, while 480 and 486 give 30000:1001. So the same 486-line video needs no
    // note when cut to 480 lines, but does when fitted to 576.
    const struct {
        int width, height;
        const char *rate;
        std::vector<std::string> size;
        const char *said;  // nullptr: nothing to say
    } cases[] = {
        {64, 48, "25:1", {}, nullptr},
        {64, 48, "24:1", {}, "--fps 24:1"},
        {64, 48, "50:2", {}, nullptr},  // 25, in other terms
        {72, 486, "30000:1001", {}, nullptr},
        {72, 486, "25:1", {}, "--fps 25:1"},
        {72, 486, "30000:1001", {"--size", "72x480", "--crop"}, nullptr},
        {72, 486, "30000:1001", {"--size", "72x576", "--fit"}, "--fps 30000:1001"},
        {64, 48, "0:0", {}, nullptr},  // a rate the header leaves unknown
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.height) + " lines at " + c.rate);
        Video v = video_422(c.width, c.height, 8, 2);
        const std::string given = "F25:1";
        const auto at = std::search(v.bytes.begin(), v.bytes.end(), given.begin(), given.end());
        // Removes 25:1 and keeps the F, then puts the case's rate in its place. Erasing from at +
        // 1 onwards leaves the iterator at itself valid for the insertion that follows.
        v.bytes.erase(at + 1, at + static_cast<std::ptrdiff_t>(given.size()));
        v.bytes.insert(at + 1, c.rate, c.rate + std::strlen(c.rate));
        write_bytes(path("v.y4m"), v.bytes);
        std::vector<std::string> args = {"encode", "v.y4m", "--stream", "-o", "v.fields"};
        args.insert(args.end(), c.size.begin(), c.size.end());
        const ToolRun r = run(args);
        ASSERT_EQ(r.status, 0) << r.err;
        const std::size_t note = r.err.find("frames per second, which field files do not keep");
        if (c.said == nullptr) {
            EXPECT_EQ(note, std::string::npos) << r.err;
            continue;
        }
        // Skipping six characters drops the leading "--fps " and leaves the bare rate, such as
        // 24:1.
        EXPECT_NE(r.err.find(std::string("v.y4m runs at ") + (c.said + 6)), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(std::string("decode its pictures with ") + c.said), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("frames per second", note + 1), std::string::npos) << "said once: " << r.err;
    }
}

TEST_F(EncodeCommand, FieldFilesHoldTheEncodersWordsMostSignificantByteFirst) {
    const RgbImage image = pattern(360, 288);
    write_bytes(path("a.png"), encode_png(image));
    write_bytes(path("b.ppm"), encode_ppm(image));
    // The same pixels arrive once as PNG and once as PPM, so both files must equal one expected
    // field. With two inputs, -o names a folder.
    const ToolRun r = run({"encode", "a.png", "b.ppm", "--quality", "60", "-o", "fields"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<uint8_t> expected = bytes_from_words(encoder_words(image, 60), WordOrder::big_endian);
    EXPECT_EQ(read_bytes(path("fields/a.field")), expected);
    EXPECT_EQ(read_bytes(path("fields/b.field")), expected);
    EXPECT_NE(r.out.find("a.png -> fields/a.field: 360x288, 1 field, " + std::to_string(expected.size()) + " bytes"),
              std::string::npos)
        << r.out;

    const ToolRun n = run({"encode", "a.png", "--quality", "60", "--native-order", "-o", "native.field"});
    ASSERT_EQ(n.status, 0) << n.err;
    EXPECT_EQ(read_bytes(path("native.field")), bytes_from_words(encoder_words(image, 60), WordOrder::native));

    // --effort reaches the encoder (whose second effort codes this picture
    // otherwise).
    ASSERT_NE(encoder_words(image, 60, 2), encoder_words(image, 60));
    const ToolRun e = run({"encode", "a.png", "--quality", "60", "--effort", "2", "-o", "effort.field"});
    ASSERT_EQ(e.status, 0) << e.err;
    EXPECT_EQ(read_bytes(path("effort.field")), bytes_from_words(encoder_words(image, 60, 2), WordOrder::big_endian));
}

TEST_F(EncodeCommand, APictureOfAnotherSizeIsFittedOnlyWhenAsked) {
    write_bytes(path("big.png"), encode_png(pattern(800, 600)));
    const ToolRun refused = run({"encode", "big.png", "--type", "1", "-o", "out.field"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("big.png is 800x600, not 360x288: pass --fit or --crop"), std::string::npos)
        << refused.err;
    EXPECT_FALSE(std::filesystem::exists(path("out.field")));

    const ToolRun cropped = run({"encode", "big.png", "--type", "1", "--crop", "-o", "out.field"});
    ASSERT_EQ(cropped.status, 0) << cropped.err;
    const RgbImage big = pattern(800, 600);
    RgbImage centre;
    centre.width = 360;
    centre.height = 288;
    // The centre cut starts at column (800 - 360) / 2 = 220 and row (600 - 288) / 2 = 156; the
    // factor 3 turns pixels into bytes.
    for (int y = 0; y < 288; ++y)
        centre.rgb.insert(centre.rgb.end(), big.rgb.begin() + ((156 + y) * 800 + 220) * 3,
                          big.rgb.begin() + ((156 + y) * 800 + 220 + 360) * 3);
    EXPECT_EQ(read_bytes(path("out.field")), bytes_from_words(encoder_words(centre, 75), WordOrder::big_endian));

    const ToolRun fitted = run({"encode", "big.png", "--type", "1", "--fit", "-o", "fitted.field"});
    ASSERT_EQ(fitted.status, 0) << fitted.err;
    // The expected picture comes from the library's own fit_picture, so this shows that the tool
    // scales with it and not that the scaling itself is right.
    EXPECT_EQ(read_bytes(path("fitted.field")),
              bytes_from_words(encoder_words(encode::fit_picture(big, 360, 288), 75), WordOrder::big_endian));
}

TEST_F(EncodeCommand, ASequenceAtATargetRatePrintsTheRateOfEveryPicture) {
    std::vector<std::string> args = {"encode", "--target-rate", "1.5", "-o", "seq"};
    for (int i = 0; i < 4; ++i) {
        RgbImage image = pattern(360, 288);
        // The masks are 0, 40, 80 and 120, so the four pictures are close to one another but not
        // equal.
        for (std::size_t k = 0; k < image.rgb.size(); k += 97) image.rgb[k] ^= static_cast<uint8_t>(i * 40);
        write_bytes(path(numbered("p", i, ".png")), encode_png(image));
        args.push_back(numbered("p", i, ".png"));
    }
    const ToolRun r = run(args);
    ASSERT_EQ(r.status, 0) << r.err;
    for (int i = 0; i < 4; ++i) {
        const std::string name = numbered("p", i, ".png -> ") + numbered("seq/p", i, ".field");
        EXPECT_NE(r.out.find(name), std::string::npos) << r.out;
        EXPECT_TRUE(std::filesystem::exists(path(numbered("seq/p", i, ".field"))));
    }
    // A line for each picture with its error and its field's rate, and one for the sequence.
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 5);
    EXPECT_EQ(std::count_if(r.out.begin(), r.out.end(), [](char c) { return c == '%'; }), 5) << r.out;
    EXPECT_NE(r.out.find("bits per pixel (target 1.500, "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("; fields "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\nsequence of 4 pictures: "), std::string::npos) << r.out;
}

TEST_F(EncodeCommand, RefusalsNameTheProblemAndWriteNothing) {
    struct Case {
        const char *name;
        std::vector<std::string> args;
        int status;
        const char *message;
    };
    write_bytes(path("tiny.png"), encode_png(pattern(5, 5)));
    // It begins with the bytes that mark a JPEG and then breaks off, so it is recognised as one
    // and fails while being decoded.
    write_bytes(path("junk.jpg"), {0xFF, 0xD8, 0xFF, 0x00, 0x01});
    // The last four cases are mistakes in the options and give status 2, though tiny.png could not
    // be encoded either; the first two are faults of the input and give 1.
    const Case cases[] = {
        {"too small", {"encode", "tiny.png", "-o", "out"}, 1, "5x5 cannot be encoded"},
        {"damaged JPEG", {"encode", "junk.jpg", "-o", "out"}, 1, "junk.jpg: "},
        {"size too large", {"encode", "tiny.png", "--size", "801x600", "--fit", "-o", "out"}, 2, "801x600 cannot"},
        {"bad size", {"encode", "tiny.png", "--size", "720by576", "-o", "out"}, 2, "not a picture size"},
        {"quality and rate",
         {"encode", "tiny.png", "--quality", "5", "--target-rate", "1", "-o", "out"},
         2,
         "excludes"},
        {"effort out of range", {"encode", "tiny.png", "--effort", "3", "-o", "out"}, 2, "--effort"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ToolRun r = run(c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // The cases share one output name and nothing is removed between them, so a file left by
        // one would show in the later ones too.
        EXPECT_FALSE(std::filesystem::exists(path("out")));
    }
}

TEST_F(EncodeCommand, FieldWordsAreNotWrittenToATerminal) {
    write_bytes(path("a.png"), encode_png(pattern(64, 48)));
    // script(1) gives the command a terminal of its own for its standard streams.
    const ToolRun r = run_program({"script", "-qec", "morvel encode a.png -o -", "/dev/null"});
    EXPECT_EQ(r.status, 2) << r.out;
    EXPECT_NE(r.out.find("standard output is a terminal"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("\xFF\xFF"), std::string::npos);
}

}  // namespace
}  // namespace morvel::cli::test
