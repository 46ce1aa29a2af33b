// morvel decode --stream: a field stream (field files back to back) decodes
// to the pictures its field files decode to, in order, on any number of
// threads; a damaged, cut or interrupted stream costs only the pictures that
// are damaged, each reported with its number and byte offset, and every
// other picture keeps its place in time.
#include <algorithm>

#include "cli/field_file.h"
#include "cli/image.h"
#include "fielddecode/field.h"
#include "test_fields.h"
#include "tool_runner.h"

namespace morvel::cli::test {
namespace {

namespace fs = std::filesystem;

// make_pictures comes first, as the other two work on what it left in pictures_ and in the files
// p0.field to p3.field. write_stream joins the same words into all.fields and adds each picture's
// start to starts_, which it does not empty: a test that writes a second stream clears starts_
// itself.
class DecodeStream : public ToolTest {
  protected:
    // Four full frames of 720 x 576 (or single fields of another size), each
    // also as a field file of its own.
    void make_pictures(int width, int height) {
        pictures_.clear();
        for (unsigned i = 0; i < 4; ++i) {
            pictures_.push_back(encode_test_picture(width, height, 30 + i));
            write_field_file(path(numbered("p", static_cast<int>(i), ".field")), pictures_.back().words,
                             WordOrder::big_endian);
        }
    }
    // The stream of the pictures' words, as changed by `spoil`.
    void write_stream(const std::function<void(std::vector<uint32_t> &)> &spoil = {}) {
        std::vector<uint32_t> words;
        for (const encode::EncodedPicture &p : pictures_) {
            // Noted before the words are changed, so that spoil can find its place through
            // starts_; the offsets are those of the unchanged stream.
            starts_.push_back(words.size());
            words.insert(words.end(), p.words.begin(), p.words.end());
        }
        if (spoil) spoil(words);
        write_field_file(path("all.fields"), words, WordOrder::big_endian);
    }
    // The raw frame each field file decodes to.
    std::vector<std::string> field_file_frames(const std::vector<std::string> &selection) {
        std::vector<std::string> frames;
        for (int i = 0; i < 4; ++i) {
            std::vector<std::string> args = {"decode", "--raw", numbered("p", i, ".field")};
            args.insert(args.end(), selection.begin(), selection.end());
            const ToolRun r = run(args);
            // EXPECT and not ASSERT, which returns without a value and so compiles only in a void
            // function.
            EXPECT_EQ(r.status, 0) << r.err;
            frames.push_back(r.out);
        }
        return frames;
    }
    std::vector<encode::EncodedPicture> pictures_;
    std::vector<std::size_t> starts_;  // word of each picture in the stream
};

// Cuts raw output into frames of equal size. A rest shorter than a frame is left out of the result
// but fails the test: 2.5 frames give two strings and a remainder.
std::vector<std::string> split_frames(const std::string &raw, std::size_t frame) {
    std::vector<std::string> frames;
    for (std::size_t at = 0; at + frame <= raw.size(); at += frame) frames.push_back(raw.substr(at, frame));
    EXPECT_EQ(raw.size() % frame, 0u);
    return frames;
}

TEST_F(DecodeStream, AStreamDecodesToItsFieldFilesPicturesInOrderOnAnyNumberOfThreads) {
    make_pictures(720, 576);
    write_stream();
    const std::vector<std::string> expected = field_file_frames({"--type", "0"});
    for (const char *jobs : {"1", "3", "0"}) {
        SCOPED_TRACE(jobs);
        // No --type is given here while the reference asks for type 0, so the default size must be
        // the same.
        const ToolRun r = run({"decode", "--stream", "--raw", "-j", jobs, "all.fields"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(split_frames(r.out, 720 * 576 * 3), expected);
    }
    // `cat` of field files is a stream, and several streams follow each other.
    const ToolRun two = run({"decode", "--stream", "--raw", "all.fields", "p2.field"});
    ASSERT_EQ(two.status, 0) << two.err;
    std::vector<std::string> both = expected;
    // p2.field is the third picture, counted from 0, and follows the four of all.fields as the
    // fifth frame.
    both.push_back(expected[2]);
    EXPECT_EQ(split_frames(two.out, 720 * 576 * 3), both);

    // Into picture files named after the input and the picture's number.
    const ToolRun files = run({"decode", "--stream", "--type", "1", "--out-dir", "out", "-q", "all.fields"});
    ASSERT_EQ(files.status, 0) << files.err;
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(path("out"))) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    // The input's name without its extension and a six-digit number that counts from 1, so file 3
    // is pictures_[2].
    EXPECT_EQ(names, (std::vector<std::string>{"all-000001.png", "all-000002.png", "all-000003.png",
                                               "all-000004.png"}));
    const RgbImage third = read_image(path("out/all-000003.png"));
    EXPECT_EQ(third.width, 360);
    std::string bgr;
    // A PNG reads back as R, G, B and the raw stream is B, G, R, so each triple is turned round
    // before comparing.
    for (std::size_t i = 0; i < third.rgb.size(); i += 3)
        bgr += {static_cast<char>(third.rgb[i + 2]), static_cast<char>(third.rgb[i + 1]),
                static_cast<char>(third.rgb[i])};
    EXPECT_EQ(bgr, field_file_frames({"--type", "1"})[2]);
}

// The word at band position `position` of field `field` of picture `p` in the stream.
struct Spot {
    int picture;
    int field;
    int position;  // -1: the field's header
};

TEST_F(DecodeStream, ADamagedOrCutStreamCostsOnlyItsDamagedPicturesEachReported) {
    // One way to spoil a stream and what must come of it. The spot picks the word, how says what
    // happens there, and frames lists for each output frame the field file it must equal: {0, 0,
    // 2, 3} means that picture 2 is lost and picture 1 is shown again in its place.
    struct Case {
        const char *what;
        // At least two entries, since the frame size below is worked out from the second.
        std::vector<std::string> selection;
        int width, height;
        Spot spot;
        // A band loses its delimiter word, a field header its first two words; cut drops
        // everything from the spot on, and junk puts 12 words (48 bytes) in front of it.
        enum { zero_delimiter, zero_header, cut, junk } how;
        std::vector<int> frames;  // the field file whose frame each output frame is; -1 mid grey
        const char *report;       // the line for the damaged picture, its byte offset as {}
        int report_picture;       // whose offset
    };
    // A lost picture is replaced by the one before it; the first has none, hence the mid grey
    // frame (-1) in its case.
    const Case cases[] = {
        {"band data of picture 2", {"--type", "0"}, 720, 576, {1, 0, 17}, Case::zero_delimiter, {0, 0, 2, 3},
         "picture 2 at byte {}: first field, band position 17: missing delimiter", 1},
        {"picture 3's first field header", {"--type", "0"}, 720, 576, {2, 0, -1}, Case::zero_header, {0, 1, 1, 3},
         "picture 3 at byte {}: first field, bad field header", 2},
        {"picture 2's second field header", {"--type", "0"}, 720, 576, {1, 1, -1}, Case::zero_header, {0, 0, 2, 3},
         "picture 2 at byte {}: second field, bad field header", 1},
        {"picture 1's first field header", {"--type", "0"}, 720, 576, {0, 0, -1}, Case::zero_header, {-1, 1, 2, 3},
         "picture 1 at byte {}: first field, bad field header", 0},
        {"the stream cut inside picture 4", {"--type", "0"}, 720, 576, {3, 1, 10}, Case::cut, {0, 1, 2, 2},
         "picture 4 at byte {}: the stream ends inside it: second field, band position 10: the words end before "
         "the band header",
         3},
        {"bytes that are no field before picture 3", {"--type", "0"}, 720, 576, {2, 0, -1}, Case::junk, {0, 1, 2, 3},
         "bytes {} to ", 2},
        {"a single field's header", {"--size", "360x288"}, 360, 288, {2, 0, -1}, Case::zero_header, {0, 1, 1, 3},
         "picture 3 at byte {}: bad field header", 2},
        {"a frame's second field header, viewed at type 1", {"--type", "1"}, 720, 576, {1, 1, -1}, Case::zero_header,
         {0, 1, 2, 3}, nullptr, 0},
        {"a frame's first field header, viewed at type 1", {"--type", "1"}, 720, 576, {1, 0, -1}, Case::zero_header,
         {0, 0, 2, 3}, "picture 2 at byte ", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        make_pictures(c.width, c.height);
        // write_stream appends, and the entries of the last round would otherwise be taken for
        // this one's.
        starts_.clear();
        std::size_t spot_word = 0;
        write_stream([&](std::vector<uint32_t> &words) {
            const encode::EncodedPicture &p = pictures_[static_cast<std::size_t>(c.spot.picture)];
            const encode::FieldReport &field = p.fields[static_cast<std::size_t>(c.spot.field)];
            std::size_t at = starts_[static_cast<std::size_t>(c.spot.picture)] + field.first_word;
            if (c.spot.position >= 0) {
                // Five words lead from the field's start to the first band's delimiter; then the
                // bands decoded earlier are passed over by their word counts, in decoding order.
                at += 5;
                for (int k = 0; k < c.spot.position; ++k) at += field.band_words[DECODE_ORDER[k]];
            }
            spot_word = at;
            switch (c.how) {
                case Case::zero_delimiter:
                case Case::zero_header:
                    // A field header begins with the same word as a band, so one check fits both.
                    // If it fails, only this lambda returns, and the test goes on with the stream
                    // unspoilt.
                    ASSERT_EQ(words[at], DELIMITER_WORD);
                    words[at] = 0;
                    if (c.how == Case::zero_header) words[at + 1] = 0;
                    break;
                case Case::cut:
                    words.resize(at);
                    break;
                case Case::junk:
                    // The junk starts where picture 3 did, and its message names the first junk
                    // byte, which is at spot_word.
                    words.insert(words.begin() + static_cast<std::ptrdiff_t>(at), 12, 0x12345678u);
                    break;
            }
        });
        std::vector<std::string> args = {"decode", "--stream", "--raw", "all.fields", "-j", "2"};
        args.insert(args.end(), c.selection.begin(), c.selection.end());
        const ToolRun r = run(args);
        const std::vector<std::string> expected = field_file_frames(c.selection);
        // Type 1 halves both sides: 720x576 gives 360 x 288 x 3 = 311040 bytes a frame.
        const std::size_t frame = static_cast<std::size_t>(c.width / (c.selection[1] == "1" ? 2 : 1)) *
                                  static_cast<std::size_t>(c.height / (c.selection[1] == "1" ? 2 : 1)) * 3;
        const std::vector<std::string> got = split_frames(r.out, frame);
        ASSERT_EQ(got.size(), c.frames.size()) << r.err;
        // Field file frames are compared with == inside EXPECT_TRUE, so that a mismatch does not
        // print whole frames.
        for (std::size_t f = 0; f < got.size(); ++f) {
            if (c.frames[f] < 0)
                EXPECT_EQ(got[f], std::string(frame, static_cast<char>(128))) << "frame " << f;
            else
                EXPECT_TRUE(got[f] == expected[static_cast<std::size_t>(c.frames[f])]) << "frame " << f;
        }
        // Type 1 needs only a frame's first field, so a broken second header is no damage there
        // and the run must stay silent.
        if (c.report == nullptr) {
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.err, "");
            continue;
        }
        EXPECT_EQ(r.status, 1);
        std::string line = c.report;
        // Messages count bytes and starts_ counts 4-byte words: word 1000 is byte 4000.
        const std::size_t offset = c.how == Case::junk ? 4 * spot_word : 4 * starts_[static_cast<std::size_t>(c.report_picture)];
        if (line.find("{}") != std::string::npos) line.replace(line.find("{}"), 2, std::to_string(offset));
        // The case's title decides here: with "viewed" in it, only the picture's number is
        // checked, not its offset or the reason.
        if (std::string(c.what).find("viewed") == std::string::npos)
            EXPECT_NE(r.err.find("morvel: all.fields: " + line), std::string::npos) << r.err;
        else
            EXPECT_NE(r.err.find("morvel: all.fields: picture 2 at byte "), std::string::npos) << r.err;
    }
}

TEST_F(DecodeStream, PictureFilesOfAStreamWhoseSplitIsCorrectedAreThePicturesTheirNamesSay) {
    make_pictures(720, 576);
    // Picture 2's second field header lost: the split pairs picture 2's
    // first field with picture 3's, until picture 2's reading corrects it.
    write_stream([&](std::vector<uint32_t> &words) {
        const std::size_t at = starts_[1] + pictures_[1].fields[1].first_word;
        words[at] = 0;
        words[at + 1] = 0;
    });
    const ToolRun r = run({"decode", "--stream", "--type", "3", "--out-dir", "out", "-q", "-j", "4", "all.fields"});
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(path("out"))) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    // Type 3 reads only the first field, which picture 2 still has whole:
    // nothing is damaged there.
    EXPECT_EQ(names, (std::vector<std::string>{"all-000001.png", "all-000002.png", "all-000003.png",
                                               "all-000004.png"}))
        << r.err;
    // The same stream at full size needs both fields: picture 2 fails and its number stays unused,
    // so the later files keep theirs.
    const ToolRun full = run({"decode", "--stream", "--type", "0", "--out-dir", "full", "-q", "-j", "4", "all.fields"});
    EXPECT_EQ(full.status, 1);
    names.clear();
    for (const auto &entry : fs::directory_iterator(path("full"))) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"all-000001.png", "all-000003.png", "all-000004.png"})) << full.err;
    // The field files count from 0 and the stream's pictures from 1: p2.field must equal
    // all-000003.png and p3.field all-000004.png. A split left uncorrected would mix fields of
    // neighbouring pictures here.
    for (int i : {2, 3}) {
        const ToolRun own = run({"decode", "--type", "0", numbered("p", i, ".field"), "-o", numbered("own", i, ".png")});
        ASSERT_EQ(own.status, 0);
        EXPECT_EQ(read_image(path(numbered("own", i, ".png"))).rgb,
                  read_image(path(numbered("full/all-00000", i + 1, ".png"))).rgb);
    }
}

TEST_F(DecodeStream, AFieldThatFailsAtTheChosenSizeNamesTheSizesItDecodesAt) {
    // Each row gives the size a field is encoded at, a type that does not fit it, and the
    // message's text after the file name. Type 10 is a 720x486 frame, type 0 a 720x576 one.
    const struct {
        int width, height;
        const char *type;
        const char *said;
    } cases[] = {
        {720, 576, "10", "first field, band position 1: missing delimiter; it decodes as 720x576: try --type 0"},
        // One field read as a frame: its first field may read, and then
        // the second is missing.
        {720, 288, "0", "first field, band position 1: missing delimiter; it decodes as 720x288: try --size 720x288"},
        {360, 288, "0", "the second field is missing; it decodes as 360x288: try --size 360x288"},
        {352, 288, "10", "first field, band position 1: missing delimiter; it decodes as 352x288: try --size 352x288"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        write_field_file(path("p.field"), encode_test_picture(c.width, c.height, 3).words, WordOrder::big_endian);
        const ToolRun r = run({"decode", "--type", c.type, "p.field", "-o", "x.png"});
        EXPECT_EQ(r.status, 1);
        // The whole error output is compared, so the hint must follow the reason on one line and
        // nothing else may be said.
        EXPECT_EQ(r.err, std::string("morvel: p.field: ") + c.said + "\n");
        EXPECT_FALSE(fs::exists(path("x.png")));
    }
}

}  // namespace
}  // namespace morvel::cli::test
