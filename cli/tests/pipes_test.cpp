// The tool at the ends of pipes, as coreutils' tools behave there: a reader
// that stops reading ends the tool without a word, and a binary stream is
// never written to a terminal.
#include "cli/field_file.h"
#include "test_fields.h"
#include "tool_runner.h"

namespace morvel::cli::test {
namespace {

class Pipes : public ToolTest {
  protected:
    void SetUp() override {
        ToolTest::SetUp();
        for (int i = 0; i < 3; ++i)
            write_field_file(path(numbered("f", i, ".field")), encode_test_picture(360, 288, 5 + i).words,
                             WordOrder::big_endian);
    }
};

TEST_F(Pipes, AReaderThatClosesThePipeEndsTheToolQuietly) {
    // bash for PIPESTATUS: morvel's own status, the SIGPIPE it ends by (141).
    const char *const commands[] = {
        "morvel decode --type 1 --y4m f0.field f1.field f2.field | head -c 1000 >/dev/null; echo ${PIPESTATUS[0]}",
        "morvel decode --type 1 --raw -j 1 f0.field f1.field f2.field | head -c 10 >/dev/null; echo ${PIPESTATUS[0]}",
        "morvel decode --type 1 -o - --format ppm f0.field | head -c 10 >/dev/null; echo ${PIPESTATUS[0]}",
        "morvel decode --size 360x288 --stream --y4m --pixel-format yuv422p10 all.fields | head -c 1 >/dev/null; "
        "echo ${PIPESTATUS[0]}",
        // The report lines of a decode into files are too short to fill the
        // pipe, so the reader is gone before the tool writes: its end of the
        // pipe closed before the tool starts.
        "mkdir out && python3 -c 'import os, subprocess, sys; r, w = os.pipe(); os.close(r); "
        "sys.exit(128 - subprocess.run(sys.argv[1:], stdout=w).returncode)' "
        "morvel decode --type 1 --out-dir out f0.field f1.field f2.field; echo $?",
    };
    // Each output is more than a pipe holds: the tool is still writing when
    // the reader goes.
    const ToolRun cat = run_program({"sh", "-c", "cat f0.field f1.field f2.field > all.fields"});
    ASSERT_EQ(cat.status, 0);
    for (const char *command : commands) {
        SCOPED_TRACE(command);
        const ToolRun r = run_program({"bash", "-c", command});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, "141\n");
        EXPECT_EQ(r.err, "");
    }
}

TEST_F(Pipes, BinaryStreamsAreRefusedOnATerminal) {
    // script(1) gives the tool a terminal for its standard streams.
    const std::pair<const char *, const char *> cases[] = {
        {"morvel decode --type 1 --y4m f0.field", "the --y4m stream"},
        {"morvel decode --type 1 --raw f0.field", "the --raw stream"},
        {"morvel decode --type 1 -o - f0.field", "a picture file"},
    };
    for (const auto &[command, what] : cases) {
        SCOPED_TRACE(command);
        const ToolRun r = run_program({"script", "-qec", command, "/dev/null"});
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.out.find(std::string("standard output is a terminal, and ") + what + " is binary"),
                  std::string::npos)
            << r.out;
        EXPECT_EQ(r.out.find("YUV4MPEG2"), std::string::npos);
    }
}

}  // namespace
}  // namespace morvel::cli::test
