// morvel encode: picture files in, field files out, the same words the
// encoder's own interface gives.
#include "cli/field_file.h"
#include "cli/image.h"
#include "encode/encoder.h"
#include "pictures/picture_file.h"
#include "tool_runner.h"

namespace morvel::cli::test {
namespace {

RgbImage pattern(int width, int height) {
    RgbImage image;
    image.width = width;
    image.height = height;
    image.rgb.resize(static_cast<std::size_t>(width) * height * 3);
    for (std::size_t i = 0; i < image.rgb.size(); ++i)
        image.rgb[i] = static_cast<uint8_t>((i * 7919) % 251 / 2 + ((i / 3 / width) % 64));
    return image;
}

std::vector<uint32_t> encoder_words(const RgbImage &image, double quality, int effort = 1) {
    encode::EncoderSettings settings;
    settings.quality = quality;
    settings.effort = effort;
    encode::EncodedPicture out;
    EXPECT_EQ(encode::encode_picture(image.view(), settings, out), encode::EncodeStatus::kOk);
    return out.words;
}

class EncodeCommand : public ToolTest {};

TEST_F(EncodeCommand, FieldFilesHoldTheEncodersWordsMostSignificantByteFirst) {
    const RgbImage image = pattern(360, 288);
    write_bytes(path("a.png"), encode_png(image));
    write_bytes(path("b.ppm"), encode_ppm(image));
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
    EXPECT_EQ(read_bytes(path("effort.field")),
              bytes_from_words(encoder_words(image, 60, 2), WordOrder::big_endian));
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
    for (int y = 0; y < 288; ++y)
        centre.rgb.insert(centre.rgb.end(), big.rgb.begin() + ((156 + y) * 800 + 220) * 3,
                          big.rgb.begin() + ((156 + y) * 800 + 220 + 360) * 3);
    EXPECT_EQ(read_bytes(path("out.field")), bytes_from_words(encoder_words(centre, 75), WordOrder::big_endian));

    const ToolRun fitted = run({"encode", "big.png", "--type", "1", "--fit", "-o", "fitted.field"});
    ASSERT_EQ(fitted.status, 0) << fitted.err;
    EXPECT_EQ(read_bytes(path("fitted.field")),
              bytes_from_words(encoder_words(encode::fit_picture(big, 360, 288), 75), WordOrder::big_endian));
}

TEST_F(EncodeCommand, ASequenceAtATargetRatePrintsTheRateOfEveryPicture) {
    std::vector<std::string> args = {"encode", "--target-rate", "1.5", "-o", "seq"};
    for (int i = 0; i < 4; ++i) {
        RgbImage image = pattern(360, 288);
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
    write_bytes(path("junk.jpg"), {0xFF, 0xD8, 0xFF, 0x00, 0x01});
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
        EXPECT_FALSE(std::filesystem::exists(path("out")));
    }
}

}  // namespace
}  // namespace morvel::cli::test
