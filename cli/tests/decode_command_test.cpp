// morvel decode on fields made by our encoder: the pictures must be the
// library's bitmaps byte for byte, and a damaged field among good ones must be
// reported precisely while the others still decode.
#include <nlohmann/json.hpp>

#include "cli/field_file.h"
#include "cli/image.h"
#include "cli/picture_type.h"
#include "encode/encoder.h"
#include "fielddecode/field.h"
#include "morvel.h"
#include "test_fields.h"
#include "tool_runner.h"

namespace morvel::cli::test {
namespace {

struct DecodeCase {
    int width, height;
    uint32_t type;
    int depth;
};

class DecodeCommand : public ToolTest, public ::testing::WithParamInterface<DecodeCase> {};

// Two routes to the same pixels: big-endian words to a BMP, whose pixel bytes are compared as
// stored, and native-order words to a PNG, compared after both sides are turned into RGB.
TEST_P(DecodeCommand, PicturesAreTheLibrarysBitmapByteForByte) {
    const DecodeCase c = GetParam();
    const encode::EncodedPicture picture = encode_test_picture(c.width, c.height, 1);
    write_field_file(path("in.field"), picture.words, WordOrder::big_endian);
    const std::vector<uint8_t> expected = library_bitmap(picture.words, c.type, c.depth);

    const ToolRun r = run(
        {"decode", "in.field", "--type", std::to_string(c.type), "--depth", std::to_string(c.depth), "-o", "out.bmp"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<uint8_t> bmp = read_bytes(path("out.bmp"));
    // A BMP starts with a 14-byte file header and a 40-byte information header; the library's
    // bitmap must follow at byte 54 unchanged.
    ASSERT_EQ(bmp.size(), 54 + expected.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), bmp.begin() + 54)) << "pixel bytes differ";

    // The same field stored in the machine's order, to PNG.
    write_field_file(path("native.field"), picture.words, WordOrder::native);
    const ToolRun p = run({"decode", "native.field", "--native-order", "--type", std::to_string(c.type), "--depth",
                           std::to_string(c.depth), "-o", "out.png"});
    ASSERT_EQ(p.status, 0) << p.err;
    const PictureSize size = picture_size(c.type);
    // A PNG's pixels are compressed, so the library's bitmap is converted to RGB as well. Its
    // sides come from the type, not from the case, since a type may decode smaller than the field
    // was encoded.
    const Bitmap reference{static_cast<int>(size.width), static_cast<int>(size.height), c.depth, expected};
    EXPECT_EQ(read_image(path("out.png")).rgb, to_rgb(reference).rgb);
}

// The four cases cover the three depths and both frame heights, 576 and 486 lines.
INSTANTIATE_TEST_SUITE_P(TypesAndDepths, DecodeCommand,
                         ::testing::Values(DecodeCase{720, 576, 0, 24}, DecodeCase{720, 576, 2, 16},
                                           DecodeCase{720, 486, 10, 32}, DecodeCase{720, 486, 14, 24}),
                         [](const auto &info) {
                             // Test names may hold only letters, digits and underscores, and must
                             // differ: the first case becomes type_0_depth_24.
                             return "type_" + std::to_string(info.param.type) + "_depth_" +
                                    std::to_string(info.param.depth);
                         });

// Every size the decoder takes, not only the picture types' sizes: the other
// full frames and any single field.
TEST_F(ToolTest, SizeDecodesEverySizeTheDecoderTakes) {
    const PictureSize sizes[] = {{640, 480}, {768, 576}, {640, 486}, {720, 288}, {100, 50}, {6, 6}, {800, 600}};
    for (const PictureSize &size : sizes) {
        const std::string text = size_text(size.width, size.height);
        SCOPED_TRACE(text);
        const encode::EncodedPicture picture = encode_test_picture(size.width, size.height, 4);
        // Confirms that the list mixes both kinds: a full frame is encoded as two fields, another
        // size as one.
        EXPECT_EQ(picture.fields.size(), is_full_frame(size) ? 2u : 1u);
        // Each round overwrites in.field, so after the loop it holds the 800x600 picture that the
        // two runs below name.
        write_field_file(path("in.field"), picture.words, WordOrder::big_endian);
        const ToolRun r = run({"decode", "in.field", "--size", text, "-o", "out.bmp"});
        ASSERT_EQ(r.status, 0) << r.err;
        // No --depth is given, so 24 bits is the default, which the bitmap below must match too.
        EXPECT_NE(r.out.find(": " + text + ", 24 bits per pixel"), std::string::npos) << r.out;
        const std::vector<uint8_t> expected = library_bitmap(picture.words, size, 24);
        const std::vector<uint8_t> bmp = read_bytes(path("out.bmp"));
        ASSERT_EQ(bmp.size(), 54 + expected.size());
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), bmp.begin() + 54)) << "pixel bytes differ";
    }
    // A reference picture of another size is a failure of the work, status 1; options that
    // contradict each other are a wrong command line, status 2.
    write_bytes(path("ref.png"), encode_png(RgbImage{7, 7, std::vector<uint8_t>(7 * 7 * 3)}));
    const ToolRun wrong = run({"decode", "in.field", "--size", "800x600", "--compare", "ref.png", "-o", "x.png"});
    EXPECT_EQ(wrong.status, 1);
    EXPECT_NE(wrong.err.find("ref.png is 7x7, the fields decode at 800x600"), std::string::npos) << wrong.err;
    const ToolRun both = run({"decode", "in.field", "--size", "800x600", "--type", "1", "-o", "x.png"});
    EXPECT_EQ(both.status, 2);
    EXPECT_NE(both.err.find("excludes"), std::string::npos) << both.err;
}

// The index of the delimiter word in front of the band at a decoding position.
std::size_t delimiter_before(const encode::EncodedPicture &picture, int position) {
    // Works on the picture's first field only. Five words come before the first band's delimiter;
    // each band's count covers its delimiter, so adding the counts of the bands decoded earlier
    // lands on the next one. The counts are stored by band, and DECODE_ORDER turns a position into
    // a band: position 3 is first_word + 5 plus the counts of DECODE_ORDER[0] to DECODE_ORDER[2].
    const encode::FieldReport &field = picture.fields[0];
    std::size_t at = field.first_word + 5;
    for (int p = 0; p < position; ++p) at += field.band_words[DECODE_ORDER[p]];
    return at;
}

// Five inputs on three threads, of which the third and the last are bad in different ways: one has
// a wrong word inside, the other is too short to be a field.
TEST_F(ToolTest, ADamagedFieldAmongGoodOnesIsReportedAndTheOthersStillDecode) {
    std::vector<std::string> args = {"decode", "--type", "1", "--out-dir", "out", "-j", "3"};
    for (unsigned i = 0; i < 4; ++i) {
        encode::EncodedPicture picture = encode_test_picture(720, 576, i);
        if (i == 2) {
            const std::size_t at = delimiter_before(picture, 17);
            // Checks the arithmetic of delimiter_before before the word is spoilt; were it off,
            // the damage would fall on other data and the message might be another.
            ASSERT_EQ(picture.words[at], DELIMITER_WORD);
            picture.words[at] = 0x12345678;
        }
        const std::string name = numbered("f", static_cast<int>(i), ".field");
        write_field_file(path(name), picture.words, WordOrder::big_endian);
        args.push_back(name);
    }
    write_bytes(path("short.field"), {0xFF, 0xFF});
    args.push_back("short.field");

    const ToolRun r = run(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("morvel: f2.field: band position 17: missing delimiter"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("morvel: short.field: 2 bytes, not a field"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("2 of 5 fields could not be decoded"), std::string::npos) << r.err;
    // Reports in input order.
    EXPECT_LT(r.out.find("f0.field"), r.out.find("f1.field"));
    EXPECT_LT(r.out.find("f1.field"), r.out.find("f3.field"));
    std::vector<std::string> written;
    for (const auto &e : std::filesystem::directory_iterator(path("out"))) written.push_back(e.path().filename());
    // Directory order is unspecified, so the names are sorted first. The exact list also shows
    // that neither bad input left a file behind.
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written, (std::vector<std::string>{"f0.png", "f1.png", "f3.png"}));
}

TEST_F(ToolTest, AFailedDecodeLeavesAnExistingPictureAsItWas) {
    encode::EncodedPicture picture = encode_test_picture(720, 576, 5);
    picture.words[delimiter_before(picture, 3)] = 0;
    write_field_file(path("bad.field"), picture.words, WordOrder::big_endian);
    // Three bytes that are no PNG stand for an earlier result; a tool that emptied its output
    // before decoding would lose them.
    write_bytes(path("out.png"), {'o', 'l', 'd'});
    const ToolRun r = run({"decode", "bad.field", "-o", "out.png"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "morvel: bad.field: first field, band position 3: missing delimiter\n");
    EXPECT_EQ(read_bytes(path("out.png")), (std::vector<uint8_t>{'o', 'l', 'd'}));
    // The full listing would also show a temporary file left behind.
    EXPECT_EQ(files(), (std::vector<std::string>{"bad.field", "out.png"}));
}

TEST_F(ToolTest, AY4mStreamKeepsEveryFieldsPlaceInTime) {
    std::vector<std::string> args = {"decode", "--type", "3", "--y4m"};
    std::vector<std::vector<uint8_t>> frames;
    for (unsigned i = 0; i < 3; ++i) {
        const encode::EncodedPicture picture = encode_test_picture(720, 576, 10 + i);
        write_field_file(path(numbered("s", static_cast<int>(i))), picture.words, WordOrder::big_endian);
        args.push_back(numbered("s", static_cast<int>(i)));
    }
    write_bytes(path("empty"), {});
    // Entries 0 to 3 are the command and its options and entry 4 is s0, so the empty file goes in
    // at 5 and the order is s0, empty, s1, s2.
    args.insert(args.begin() + 4 + 1, "empty");  // second of four inputs
    const std::string header = "YUV4MPEG2 W90 H72 F25:1 Ip A16:15 C444 XCOLORRANGE=LIMITED\n";
    // Each frame is the 6 bytes of "FRAME\n" and three full planes of 90 x 72 samples: 19446
    // bytes.
    const std::size_t frame = 6 + 90 * 72 * 3;
    // By default the field that failed is the one before it again; with
    // --damaged skip it is left out, and every later frame moves earlier.
    const ToolRun r = run(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "morvel: empty: 0 bytes, not a field; the picture before it takes its place\n"
              "morvel: 1 of 4 fields could not be decoded\n");
    ASSERT_EQ(r.out.substr(0, header.size()), header);
    ASSERT_EQ(r.out.size(), header.size() + 4 * frame);
    for (int f = 0; f < 4; ++f) EXPECT_EQ(r.out.substr(header.size() + f * frame, 6), "FRAME\n");
    // The second frame, marker included, repeats the first, since the empty file came after s0.
    EXPECT_EQ(r.out.substr(header.size() + frame, frame), r.out.substr(header.size(), frame));
    std::vector<std::string> skip = args;
    skip.insert(skip.begin() + 1, {"--damaged", "skip"});
    const ToolRun skipped = run(skip);
    EXPECT_EQ(skipped.status, 1);
    EXPECT_NE(skipped.err.find("empty: 0 bytes, not a field; left out of the stream"), std::string::npos)
        << skipped.err;
    ASSERT_EQ(skipped.out.size(), header.size() + 3 * frame);
    EXPECT_EQ(skipped.out.substr(0, header.size() + frame), r.out.substr(0, header.size() + frame));
    // With the repeated frame gone, what follows s0 here starts one frame later in the first run:
    // frames 1 and 2 equal frames 2 and 3 there, counted from 0.
    EXPECT_EQ(skipped.out.substr(header.size() + frame), r.out.substr(header.size() + 2 * frame));

    // The raw stream of the first field is its bitmap's rows, top first, as B, G, R.
    const ToolRun raw = run({"decode", "--type", "3", "--raw", "s0"});
    ASSERT_EQ(raw.status, 0) << raw.err;
    const encode::EncodedPicture s0 = encode_test_picture(720, 576, 10);
    Bitmap b{90, 72, 24, library_bitmap(s0.words, 3, 24)};
    std::vector<uint8_t> expected;
    append_bgr_rows(b, expected);
    EXPECT_EQ(raw.out, std::string(expected.begin(), expected.end()));
}

TEST_F(ToolTest, AFullFrameWithoutItsSecondFieldFailsUnlessKeptPartial) {
    encode::EncodedPicture picture = encode_test_picture(720, 576, 7);
    ASSERT_EQ(picture.fields.size(), 2u);
    // Cuts exactly at the second field's first word: the first field stays whole and nothing of
    // the second remains, not even its header.
    picture.words.resize(picture.fields[1].first_word);
    write_field_file(path("half.field"), picture.words, WordOrder::big_endian);

    const ToolRun strict = run({"decode", "half.field", "-o", "out.bmp"});
    EXPECT_EQ(strict.status, 1);
    EXPECT_NE(strict.err.find("half.field: the second field is missing"), std::string::npos) << strict.err;
    EXPECT_FALSE(std::filesystem::exists(path("out.bmp")));

    const ToolRun kept = run({"decode", "half.field", "--keep-partial", "-o", "out.bmp"});
    ASSERT_EQ(kept.status, 0) << kept.err;
    EXPECT_NE(kept.out.find("the second field is missing; its rows repeat the first field's"), std::string::npos)
        << kept.out;
    // The library gets the same shortened words, so its own way of filling the missing rows is the
    // expectation.
    const std::vector<uint8_t> expected = library_bitmap(picture.words, 0, 24);
    const std::vector<uint8_t> bmp = read_bytes(path("out.bmp"));
    ASSERT_EQ(bmp.size(), 54 + expected.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), bmp.begin() + 54));
}

// A field whose last band lost its last word decodes without an error, as
// the format has it, but the tool says which band is damaged.
TEST_F(ToolTest, BandDataCutShortDecodesWithAWarning) {
    encode::EncodedPicture picture = encode_test_picture(360, 288, 5);
    write_field_file(path("whole.field"), picture.words, WordOrder::big_endian);
    picture.words.pop_back();
    write_field_file(path("cut.field"), picture.words, WordOrder::big_endian);

    // The undamaged field comes first as a control: its empty error output shows that the warning
    // below is due to the one missing word.
    const ToolRun whole = run({"decode", "--type", "1", "whole.field", "-o", "whole.bmp"});
    ASSERT_EQ(whole.status, 0) << whole.err;
    EXPECT_EQ(whole.err, "");
    const ToolRun cut = run({"decode", "--type", "1", "cut.field", "-o", "cut.bmp"});
    ASSERT_EQ(cut.status, 0) << cut.err;
    // Positions count from 0, so 41 is the last of 42 bands. The status stays 0 and the picture is
    // written, because a warning is not a failure.
    EXPECT_EQ(cut.err,
              "morvel: warning: cut.field: band position 41: the words end inside the band's data, the picture is "
              "damaged\n");
    EXPECT_TRUE(std::filesystem::exists(path("cut.bmp")));
}

TEST_F(ToolTest, AWrongCommandLineIsOneLineAndStatus2) {
    write_bytes(path("a.field"), {0xFF, 0xFF, 0xFF, 0xFF});
    write_bytes(path("b.field"), {0xFF, 0xFF, 0xFF, 0xFF});
    // Each case pairs the arguments with a piece of the message they must give.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"decode", "a.field", "b.field", "-o", "x.png"}, "use --out-dir"},
        {{"decode", "a.field"}, "say where the pictures go"},
        {{"decode", "a.field", "-o", "x.gif"}, ".png, .bmp or .ppm"},
        {{"decode", "a.field", "--y4m", "-o", "x.png"}, "excludes"},
        {{"decode", "a.field", "--y4m", "--raw"}, "choose one"},
        {{"decode", "a.field", "--depth", "8", "-o", "x.png"}, "--depth"},
        {{"decode", "a.field", "--type", "256", "-o", "x.png"}, "--type"},
        {{"decode", "a.field", "a.field", "--out-dir", "d"}, "would both decode to"},
        {{"frobnicate"}, "unknown command \"frobnicate\""},
        {{}, "A subcommand is required"},
    };
    for (const auto &[args, message] : cases) {
        // The last case has no arguments, and back() on an empty vector is undefined.
        SCOPED_TRACE(args.empty() ? "(none)" : args.back());
        const ToolRun r = run(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        // Nothing may be created before the refusal, so the two inputs remain the only files, for
        // the next case too.
        EXPECT_EQ(files(), (std::vector<std::string>{"a.field", "b.field"}));
    }
}

}  // namespace
}  // namespace morvel::cli::test
