// Numbers on the command line are checked against what they mean, and a
// refusal quotes what was written.
#include "cli/field_file.h"
#include "cli/image.h"
#include "test_fields.h"
#include "tool_runner.h"

namespace morvel::cli::test {
namespace {

// Gives each test a valid field and a valid PNG, so that a refusal comes from the option under
// test and not from its input.
class Arguments : public ToolTest {
  protected:
    void SetUp() override {
        ToolTest::SetUp();
        write_field_file(path("in.field"), encode_test_picture(90, 72, 2).words, WordOrder::big_endian);
        RgbImage picture;
        picture.width = 24;
        picture.height = 16;
        picture.rgb = test_picture(24, 16, 1);
        write_bytes(path("in.png"), encode_png(picture));
    }
};

TEST_F(Arguments, NumbersOutsideTheirMeaningAreRefusedQuotingTheUser) {
    struct Case {
        std::vector<std::string> args;
        const char *quoted;  // what the message must quote
    };
    // Several values sit just past a limit. 4294967297 is 2^32 + 1 and would turn into 1 if cut to
    // 32 bits, 18446744073709551616 is 2^64, one more than 64 bits hold, and 1e39 is finite as a
    // double but too large for a float. 801x600 is one column too wide. 99999999999x6 parses with
    // its width held at INT_MAX, so the message has to quote the written text and not the parsed
    // number.
    const Case cases[] = {
        {{"decode", "in.field", "--y4m", "--fps", "-1"}, "\"-1\""},
        {{"decode", "in.field", "--y4m", "--fps", "1:-1"}, "\"1:-1\""},
        {{"decode", "in.field", "--y4m", "--fps", "-5:2"}, "\"-5:2\""},
        {{"decode", "in.field", "--y4m", "--fps", "0"}, "\"0\""},
        {{"decode", "in.field", "--y4m", "--fps", "25:0"}, "\"25:0\""},
        {{"decode", "in.field", "--y4m", "--fps", "4294967297"}, "\"4294967297\""},
        {{"decode", "in.field", "--y4m", "--fps", "29.97"}, "\"29.97\""},
        {{"decode", "in.field", "--y4m", "--aspect", "0:1"}, "\"0:1\""},
        {{"decode", "in.field", "--y4m", "--aspect", "16"}, "\"16\""},
        {{"decode", "in.field", "--size", "99999999999x6", "-o", "x.png"}, "99999999999x6"},
        {{"decode", "in.field", "--size", "801x600", "-o", "x.png"}, "801x600"},
        {{"decode", "in.field", "--size", "-90x72", "-o", "x.png"}, "\"-90x72\""},
        {{"encode", "in.png", "--size", "99999999999x6", "--fit", "-o", "x"}, "99999999999x6 cannot be encoded"},
        {{"encode", "in.png", "--target-rate", "nan", "-o", "x"}, "\"nan\""},
        {{"encode", "in.png", "--target-rate", "inf", "-o", "x"}, "\"inf\""},
        {{"encode", "in.png", "--target-rate", "-1", "-o", "x"}, "\"-1\""},
        {{"encode", "in.png", "--target-rate", "0", "-o", "x"}, "\"0\""},
        {{"encode", "in.png", "--target-rate", "1e39", "-o", "x"}, "\"1e39\""},
        {{"encode", "in.png", "--quality", "nan", "-o", "x"}, "\"nan\""},
        {{"encode", "in.png", "--quality", "101", "-o", "x"}, "\"101\""},
        {{"inspect", "header", "in.field", "--offset", "-1"}, "\"-1\""},
        {{"inspect", "header", "in.field", "--offset", "18446744073709551616"}, "\"18446744073709551616\""},
        {{"inspect", "header", "in.field", "--offset", "+4"}, "\"+4\""},
    };
    for (const Case &c : cases) {
        // The option and its value are not last in the cases that end in an output name, so the
        // trace shows "-o x" there; the printed message tells them apart.
        SCOPED_TRACE(c.args[c.args.size() - 2] + " " + c.args.back());
        const ToolRun r = run(c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(c.quoted), std::string::npos) << r.err;
        // Exactly one newline means one line of error, without a usage text after it.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_LT(r.err.size(), 200u) << "a short line: " << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
        EXPECT_FALSE(std::filesystem::exists(path("x"))) << "nothing written";
        EXPECT_FALSE(std::filesystem::exists(path("x.png"))) << "nothing written";
    }
}

TEST_F(Arguments, FrameRatesAreWrittenInLowestTerms) {
    // 50:2 is divided by 2 to give 25:1, while 30000/1001 has no common factor and only changes
    // its separator. 2147483647 is the largest 32-bit int and has to pass unchanged. The spaces
    // around each expected tag keep F25:1 from matching F25:10.
    const std::pair<const char *, const char *> cases[] = {
        {"25", " F25:1 "}, {"50:2", " F25:1 "}, {"30000/1001", " F30000:1001 "}, {"2147483647:1", " F2147483647:1 "}};
    for (const auto &[fps, header] : cases) {
        SCOPED_TRACE(fps);
        const ToolRun r = run({"decode", "in.field", "--type", "3", "--y4m", "--fps", fps});
        ASSERT_EQ(r.status, 0) << r.err;
        // Only the header line is searched, because the frame data after it is binary and could
        // contain anything.
        EXPECT_NE(r.out.substr(0, r.out.find('\n')).find(header), std::string::npos) << r.out.substr(0, 80);
    }
}

}  // namespace
}  // namespace morvel::cli::test
