// The tool as a Unix program: outputs that are not regular files are written
// through and never replaced, inputs may be streams, an output over an input
// is refused, and a write that fails is status 1 with one line.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "cli/field_file.h"
#include "cli/image.h"
#include "test_fields.h"
#include "tool_runner.h"

namespace morvel::cli::test {
namespace {

namespace fs = std::filesystem;

std::string text_of(const std::vector<uint8_t> &bytes) {
    return {bytes.begin(), bytes.end()};
}

// The kind of node at a path, without following a symlink.
char node_kind(const fs::path &path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return '-';
    if (S_ISLNK(st.st_mode)) return 'l';
    if (S_ISFIFO(st.st_mode)) return 'p';
    if (S_ISCHR(st.st_mode)) return 'c';
    if (S_ISREG(st.st_mode)) return 'f';
    return '?';
}

// The other end of a FIFO, on a thread of its own, as another program would
// hold it: a reader reads it to its end, a writer writes the bytes. When the
// tool never opened the FIFO, finishing opens the other end once more, so
// that the thread's open returns and the test fails instead of waiting for
// ever.
class FifoPeer {
  public:
    enum class Role { reader, writer };
    FifoPeer(fs::path fifo, Role role, std::vector<uint8_t> bytes = {})
        : fifo_(std::move(fifo)), role_(role), bytes_(std::move(bytes)), thread_([this] {
              if (role_ == Role::reader)
                  bytes_ = read_bytes(fifo_);
              else
                  write_bytes(fifo_, bytes_);
              done_ = true;
          }) {}
    ~FifoPeer() { finish(); }
    // What a reader read.
    std::vector<uint8_t> bytes() {
        finish();
        return bytes_;
    }

  private:
    void finish() {
        if (!thread_.joinable()) return;
        while (!done_) {
            // O_NONBLOCK: a write end opens only while a reader waits, a
            // read end always.
            const int fd = ::open(fifo_.c_str(), (role_ == Role::reader ? O_WRONLY : O_RDONLY) | O_NONBLOCK);
            if (fd >= 0) ::close(fd);
            std::this_thread::yield();
        }
        thread_.join();
    }

    fs::path fifo_;
    Role role_;
    std::vector<uint8_t> bytes_;
    std::atomic<bool> done_{false};
    std::thread thread_;
};

class Streams : public ToolTest {
  protected:
    void SetUp() override {
        ToolTest::SetUp();
        const encode::EncodedPicture picture = encode_test_picture(360, 288, 3);
        field_ = bytes_from_words(picture.words, WordOrder::big_endian);
        write_bytes(path("in.field"), field_);
        // The reference: the same picture written to a regular file.
        const ToolRun r = run({"decode", "in.field", "--type", "1", "-o", "reference.bmp"});
        ASSERT_EQ(r.status, 0) << r.err;
        bmp_ = read_bytes(path("reference.bmp"));
        fs::remove(path("reference.bmp"));
    }
    // No temporary file is left anywhere in the scratch folder.
    void expect_no_temporaries() const {
        for (const auto &e : fs::recursive_directory_iterator(dir_))
            EXPECT_FALSE(e.path().filename().string().starts_with(".~")) << e.path();
    }
    std::vector<uint8_t> field_;
    std::vector<uint8_t> bmp_;
};

TEST_F(Streams, ASymlinkIsWrittenThroughAtItsTargetsPlace) {
    fs::create_directory(path("store"));
    write_bytes(path("store/old.bmp"), {'o', 'l', 'd'});
    fs::create_symlink("store/old.bmp", path("link.bmp"));
    fs::create_symlink("store/new.bmp", path("dangling.bmp"));
    fs::create_symlink("link.bmp", path("chain.bmp"));
    for (const char *link : {"link.bmp", "dangling.bmp", "chain.bmp"}) {
        SCOPED_TRACE(link);
        const ToolRun r = run({"decode", "in.field", "--type", "1", "-o", link});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(node_kind(path(link)), 'l');
        EXPECT_NE(r.out.find(std::string("in.field -> ") + link + ": "), std::string::npos) << r.out;
    }
    EXPECT_EQ(read_bytes(path("store/old.bmp")), bmp_);
    EXPECT_EQ(read_bytes(path("store/new.bmp")), bmp_);
    EXPECT_EQ(node_kind(path("store/old.bmp")), 'f');
    expect_no_temporaries();

    // A symlink that leads nowhere but to itself is refused, and stays.
    fs::create_symlink("loop_b.bmp", path("loop_a.bmp"));
    fs::create_symlink("loop_a.bmp", path("loop_b.bmp"));
    const ToolRun loop = run({"decode", "in.field", "--type", "1", "-o", "loop_a.bmp"});
    EXPECT_EQ(loop.status, 1);
    EXPECT_NE(loop.err.find("Too many levels of symbolic links"), std::string::npos) << loop.err;
    EXPECT_EQ(node_kind(path("loop_a.bmp")), 'l');
}

TEST_F(Streams, FifosDevicesAndStandardOutputAreWrittenStraightAndNeverReplaced) {
    ASSERT_EQ(::mkfifo(path("pipe.bmp").c_str(), 0644), 0);
    {
        FifoPeer reader(path("pipe.bmp"), FifoPeer::Role::reader);
        const ToolRun r = run({"decode", "in.field", "--type", "1", "-o", "pipe.bmp"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(reader.bytes(), bmp_);
    }
    EXPECT_EQ(node_kind(path("pipe.bmp")), 'p');

    // A character device, reached through a symlink here so that a fault
    // could only replace the link, never the device itself.
    fs::create_symlink("/dev/null", path("null.bmp"));
    const ToolRun null = run({"decode", "in.field", "--type", "1", "-o", "null.bmp"});
    EXPECT_EQ(null.status, 0) << null.err;
    EXPECT_EQ(node_kind(path("null.bmp")), 'l');
    EXPECT_EQ(node_kind("/dev/null"), 'c');

    // Standard output, as "-" and as /dev/stdout leads to it (through
    // /proc/self/fd/1; standard output is a regular file here): the picture
    // alone, the status line on standard error.
    fs::create_symlink("/proc/self/fd/1", path("stdout.bmp"));
    for (const char *out : {"-", "stdout.bmp"}) {
        SCOPED_TRACE(out);
        const ToolRun r = run({"decode", "in.field", "--type", "1", "--format", "bmp", "-o", out});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, text_of(bmp_));
        EXPECT_NE(r.err.find("in.field -> "), std::string::npos) << r.err;
    }
    EXPECT_EQ(node_kind(path("stdout.bmp")), 'l');
    // Without an extension, a stream is written in --format's default.
    const ToolRun png = run({"decode", "in.field", "--type", "1", "-o", "-"});
    ASSERT_EQ(png.status, 0) << png.err;
    EXPECT_EQ(decode_image(bytes_of(png.out), "stdout").width, 360);
    expect_no_temporaries();
}

TEST_F(Streams, EveryCommandWritesTheSameBytesToStandardOutputAsToAFile) {
    write_bytes(path("in.ulaw"), {0x00, 0x7F, 0x80, 0xFF, 0x12, 0x34, 0x56, 0x78});
    RgbImage picture;
    picture.width = 24;
    picture.height = 16;
    picture.rgb = test_picture(24, 16, 9);
    write_bytes(path("in.ppm"), encode_ppm(picture));
    // The output's name comes last.
    const std::vector<std::vector<std::string>> cases = {
        {"audio", "decode", "in.ulaw", "out"},
        {"audio", "decode", "in.ulaw", "--swapped", "out"},
        {"encode", "in.ppm", "-o", "out"},
        {"decode", "in.field", "--type", "2", "--format", "ppm", "-o", "out"},
    };
    for (const std::vector<std::string> &to_file : cases) {
        SCOPED_TRACE(to_file[0] + " " + to_file[1]);
        const ToolRun file = run(to_file);
        ASSERT_EQ(file.status, 0) << file.err;
        std::vector<std::string> to_stdout = to_file;
        to_stdout.back() = "-";
        const ToolRun out = run(to_stdout);
        ASSERT_EQ(out.status, 0) << out.err;
        EXPECT_EQ(out.out, text_of(read_bytes(path("out"))));
        EXPECT_EQ(std::count(out.err.begin(), out.err.end(), '\n'), 1) << "the status line: " << out.err;
        fs::remove(path("out"));
    }
}

TEST_F(Streams, ALongOutputNameWorksUpToTheLongestAFolderTakes) {
    for (const std::size_t length : {std::size_t{243}, std::size_t{250}, std::size_t{255}}) {
        SCOPED_TRACE(length);
        const std::string name = std::string(length - 4, 'n') + ".bmp";
        const ToolRun r = run({"decode", "in.field", "--type", "1", "-q", "-o", name});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(read_bytes(path(name)), bmp_);
        fs::remove(path(name));
    }
    expect_no_temporaries();
}

TEST_F(Streams, InputsMayBeStandardInputFifosAndOtherStreams) {
    // Standard input through a pipe: no size known in advance.
    RunStreams piped;
    piped.stdin_bytes = text_of(field_);
    const ToolRun r = run({"decode", "-", "--type", "1", "-o", "from_stdin.bmp"}, piped);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_bytes(path("from_stdin.bmp")), bmp_);

    ASSERT_EQ(::mkfifo(path("fifo.field").c_str(), 0644), 0);
    {
        // The tool waits for the writer, however late it comes.
        const FifoPeer writer(path("fifo.field"), FifoPeer::Role::writer, field_);
        const ToolRun f = run({"decode", "fifo.field", "--type", "1", "-o", "from_fifo.bmp"});
        ASSERT_EQ(f.status, 0) << f.err;
    }
    EXPECT_EQ(read_bytes(path("from_fifo.bmp")), bmp_);

    // The other commands read standard input alike.
    std::vector<uint8_t> records(40, 0);
    records[4] = 'A';
    write_bytes(path("records"), records);
    piped.stdin_bytes = text_of(records);
    const ToolRun header = run({"inspect", "header", "-"}, piped);
    ASSERT_EQ(header.status, 0) << header.err;
    EXPECT_EQ(header.out, run({"inspect", "header", "records"}).out);

    write_bytes(path("in.ulaw"), {0x00, 0x7F, 0x80, 0xFF});
    ASSERT_EQ(run({"audio", "decode", "in.ulaw", "in.wav"}).status, 0);
    piped.stdin_bytes = text_of(read_bytes(path("in.wav")));
    const ToolRun wav = run({"audio", "encode", "-", "back.ulaw"}, piped);
    ASSERT_EQ(wav.status, 0) << wav.err;
    EXPECT_EQ(read_bytes(path("back.ulaw")), (std::vector<uint8_t>{0x00, 0xFF, 0x80, 0xFF}));
    EXPECT_NE(wav.out.find("standard input -> back.ulaw: 4 samples"), std::string::npos) << wav.out;

    // Help says that a FIFO waits for its writer.
    EXPECT_NE(run({"decode", "--help"}).out.find("a FIFO waits for a writer"), std::string::npos);
}

TEST_F(Streams, AStreamIsReadNoFurtherThanTheCommandsLimit) {
    const ToolRun r = run({"decode", "/dev/zero", "--type", "1", "-o", "zero.bmp"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "morvel: /dev/zero: more than the 67108864 bytes this command reads\n");
    EXPECT_FALSE(fs::exists(path("zero.bmp")));

    const ToolRun twice = run({"decode", "-", "-", "--out-dir", "d"});
    EXPECT_EQ(twice.status, 2);
    EXPECT_NE(twice.err.find("standard input) is named more than once"), std::string::npos) << twice.err;
}

TEST_F(Streams, AnOutputThatIsAnInputIsRefusedBeforeAnyWork) {
    RgbImage picture;
    picture.width = 24;
    picture.height = 16;
    picture.rgb = test_picture(24, 16, 4);
    write_bytes(path("in.png"), encode_png(picture));
    write_bytes(path("in.ulaw"), {1, 2, 3, 4});
    fs::create_hard_link(path("in.field"), path("hard.bmp"));
    fs::create_symlink("in.png", path("soft.field"));
    const std::vector<std::vector<std::string>> cases = {
        {"decode", "in.field", "--type", "1", "--format", "bmp", "-o", "in.field"},
        {"decode", "in.field", "--type", "1", "-o", "hard.bmp"},
        {"encode", "in.png", "-o", "in.png"},
        {"encode", "in.png", "-o", "soft.field"},
        {"audio", "decode", "in.ulaw", "in.ulaw"},
        {"audio", "encode", "in.ulaw", "./in.ulaw"},
    };
    const std::vector<std::string> before = files();
    for (const std::vector<std::string> &args : cases) {
        SCOPED_TRACE(args[0] + " ... " + args.back());
        const ToolRun r = run(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find("is the same file as the input"), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ(files(), before);
    }
    EXPECT_EQ(read_bytes(path("in.field")), field_);
    EXPECT_EQ(read_bytes(path("in.ulaw")), (std::vector<uint8_t>{1, 2, 3, 4}));
}

TEST_F(Streams, AWriteThatFailsIsStatus1WithOneLine) {
    // /dev/full takes no byte: a full disk. Reached through symlinks here
    // so that a fault could only replace the link.
    fs::create_symlink("/dev/full", path("full.bmp"));
    const ToolRun out = run({"decode", "in.field", "--type", "1", "-o", "full.bmp"});
    EXPECT_EQ(out.status, 1);
    EXPECT_EQ(out.err, "morvel: in.field: cannot write full.bmp: No space left on device\n");
    EXPECT_EQ(node_kind(path("full.bmp")), 'l');

    RunStreams full_stdout;
    full_stdout.stdout_file = "/dev/full";
    const std::vector<std::vector<std::string>> status_lines = {
        {"decode", "in.field", "--type", "1", "-o", "ok.bmp"},
        {"inspect", "header", "in.field"},
        {"audio", "decode", "in.field", "ok.wav"},
        {"decode", "--help"},
        {"decode", "in.field", "--type", "1", "--y4m"},
    };
    for (const std::vector<std::string> &args : status_lines) {
        SCOPED_TRACE(args[0] + " " + args[1] + " " + args.back());
        const ToolRun r = run(args, full_stdout);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "morvel: cannot write standard output: No space left on device\n");
    }

    // Standard error cannot report its own failure: the status says it.
    RunStreams full_stderr;
    full_stderr.stderr_file = "/dev/full";
    const ToolRun err = run({"decode", "in.field", "--type", "1", "-o", "-"}, full_stderr);
    EXPECT_EQ(err.status, 1);
    EXPECT_FALSE(err.out.empty());
    const ToolRun quiet = run({"decode", "in.field", "--type", "1", "-q", "-o", "-"}, full_stderr);
    EXPECT_EQ(quiet.status, 0) << "nothing was written to standard error";
}

}  // namespace
}  // namespace morvel::cli::test
