// The tool's own parts where a fault is easiest to see alone: the batch
// runner's ordering, the all-or-nothing output file, the picture files.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <set>
#include <thread>

#include "cli/batch.h"
#include "cli/files.h"
#include "cli/image.h"
#include "cli/tool_error.h"
#include "tool_runner.h"

namespace morvel::cli::test {
namespace {

// Checks pieces of the tool by calling them directly, without starting the program. The two pool
// tests make worker contexts through a counting factory, run jobs of uneven length on several
// threads, and compare what the calling thread gets back with the input order. The output file
// tests look at the folder before and after a commit. The picture tests build a small synthetic
// bitmap, encode it, and either decode it again or inspect the encoded bytes, then feed broken
// files to the decoder.
struct Worker {
    int id;
};

TEST(BatchRunner, DeliversEveryResultInInputOrderWithEachWorkersOwnContext) {
    constexpr std::size_t kJobs = 200;
    std::atomic<int> contexts{0};
    std::mutex seen_mutex;
    std::set<int> workers_seen;
    // The post-increment numbers the contexts from 0, so an id tells workers apart and the final
    // count says how many were made. It is atomic because the factory may run on several threads.
    const std::function<std::unique_ptr<Worker>()> make = [&] { return std::make_unique<Worker>(Worker{contexts++}); };
    // The sleep depends on the index: job 0 waits 200 % 7 * 150 = 600 microseconds while job 4
    // waits 196 % 7 * 150 = 0, so finishing order differs from input order. The lock is taken only
    // after the sleep, so jobs still overlap.
    const std::function<std::size_t(Worker &, std::size_t)> job = [&](Worker &w, std::size_t i) {
        // Later jobs often finish first.
        std::this_thread::sleep_for(std::chrono::microseconds((kJobs - i) % 7 * 150));
        const std::lock_guard lock(seen_mutex);
        workers_seen.insert(w.id);
        // Fails jobs 13, 63, 113 and 163. Unwinding releases the lock, so a failed job does not
        // block the others.
        if (i % 50 == 13) throw ToolError("job " + std::to_string(i) + " failed");
        return i * 3;
    };
    std::vector<std::size_t> order;
    std::vector<std::string> errors;
    // Appends to order and errors without a lock, which relies on run_batch never making two
    // deliveries at once.
    const std::function<void(std::size_t, Outcome<std::size_t> &)> deliver = [&](std::size_t i,
                                                                                 Outcome<std::size_t> &r) {
        order.push_back(i);
        if (r.value)
            EXPECT_EQ(*r.value, i * 3);
        else
            errors.push_back(r.error);
    };
    run_batch(kJobs, 6, make, job, deliver);
    ASSERT_EQ(order.size(), kJobs);
    for (std::size_t i = 0; i < kJobs; ++i) ASSERT_EQ(order[i], i);
    EXPECT_EQ(errors, (std::vector<std::string>{"job 13 failed", "job 63 failed", "job 113 failed", "job 163 failed"}));
    EXPECT_EQ(contexts.load(), 6);
    // Asks only for more than one worker, since scheduling decides how many of the six get a job.
    EXPECT_GT(workers_seen.size(), 1u);
}

// Jobs handed in one at a time, as a stream's pictures are: each result comes
// back in the order handed in, whatever order the workers finish in, a
// job's exception with it, each worker with its own context.
TEST(OrderedPool, GivesBackEveryJobInTheOrderHandedInWithItsOwnWorkersContext) {
    std::atomic<int> contexts{0};
    std::mutex seen_mutex;
    std::set<int> workers_seen;
    // Declared after the counter, mutex and set that its lambdas capture by reference, so it is
    // destroyed before them.
    OrderedPool<Worker, int, int> pool(
        4, [&] { return std::make_unique<Worker>(Worker{contexts++}); },
        [&](Worker &w, int &job) {
            {
                // The inner block ends the lock before the sleep; holding it longer would run the
                // jobs one after another.
                const std::lock_guard lock(seen_mutex);
                workers_seen.insert(w.id);
            }
            // Later jobs finish first now and then.
            std::this_thread::sleep_for(std::chrono::microseconds((job * 7919) % 5 * 200));
            // Job 0 matches too, so the very first result taken is a failure.
            if (job % 13 == 0) throw ToolError("job " + std::to_string(job));
            return job * job;
        });
    int next = 0, taken = 0;
    for (int round = 0; round < 25; ++round) {
        while (pool.in_flight() < 8) pool.submit(next++);
        // Some rounds take one, some drain the pool, as a corrected split does.
        const bool drain = round % 5 == 4;
        // Takes at least one result each round. Rounds 0 to 4 submit 8, 1, 1, 1 and 1 jobs and
        // take 1, 1, 1, 1 and 8, so the pool is refilled both when nearly full and when empty.
        do {
            auto [job, outcome] = pool.take();
            ASSERT_EQ(job, taken);
            if (job % 13 == 0) {
                EXPECT_FALSE(outcome.value);
                EXPECT_EQ(outcome.error, "job " + std::to_string(job));
            } else {
                ASSERT_TRUE(outcome.value);
                EXPECT_EQ(*outcome.value, job * job);
            }
            ++taken;
        } while (drain && pool.in_flight() != 0);
    }
    while (pool.in_flight() != 0) {
        EXPECT_EQ(pool.take().first, taken);
        ++taken;
    }
    // Equal counts show that no job was lost or returned twice.
    EXPECT_EQ(taken, next);
    EXPECT_LE(contexts.load(), 4);
    // Each context made must have run a job. Reading the set without the lock works because every
    // job has been taken by now, and a job inserts its id before it finishes.
    EXPECT_EQ(static_cast<int>(workers_seen.size()), contexts.load());
}

TEST(BatchRunner, AFailureToDeliverStopsTheBatchAndIsRethrown) {
    std::atomic<std::size_t> started{0};
    const std::function<std::unique_ptr<Worker>()> make = [] { return std::make_unique<Worker>(); };
    const std::function<int(Worker &, std::size_t)> job = [&](Worker &, std::size_t) {
        ++started;
        return 0;
    };
    // Fails at the sixth delivery, with almost all of the 10000 jobs still to come.
    const std::function<void(std::size_t, Outcome<int> &)> deliver = [](std::size_t i, Outcome<int> &) {
        if (i == 5) throw ToolError("cannot write standard output: Broken pipe");
    };
    EXPECT_THROW(run_batch(10000, 4, make, job, deliver), ToolError);
    // Jobs run at most a small window ahead of delivery.
    EXPECT_LT(started.load(), 100u);
}

class OutputFileTest : public ToolTest {};

TEST_F(OutputFileTest, NothingAppearsUntilCommitAndAnAbandonedFileLeavesNoTrace) {
    write_bytes(path("old"), {'o', 'l', 'd'});
    {
        OutputFile out(path("old"));
        out.write(std::string("new contents"));
        EXPECT_EQ(read_bytes(path("old")), (std::vector<uint8_t>{'o', 'l', 'd'}));
    }  // abandoned, as when an error is thrown half-way
    EXPECT_EQ(read_bytes(path("old")), (std::vector<uint8_t>{'o', 'l', 'd'}));
    EXPECT_EQ(files(), std::vector<std::string>{"old"});

    // This object is still alive when the folder is listed below, so it is commit itself, not the
    // destructor, that must leave no temporary name behind.
    OutputFile out(path("old"));
    out.write(std::string("new"));
    out.commit();
    EXPECT_EQ(read_bytes(path("old")), (std::vector<uint8_t>{'n', 'e', 'w'}));
    EXPECT_EQ(files(), std::vector<std::string>{"old"});
}

TEST_F(OutputFileTest, TheTemporaryNameIsShortWhateverTheTargetsLength) {
    // 255 bytes is the usual limit for one file name on Linux, so a temporary name made by
    // lengthening the target's would not fit.
    const std::string longest(255, 'x');
    OutputFile out(path(longest));
    EXPECT_FALSE(out.is_stream());
    const std::vector<std::string> names = files();
    ASSERT_EQ(names.size(), 1u);
    // Eight characters are the ".~" prefix and six more.
    EXPECT_EQ(names[0].size(), 8u) << names[0];
    EXPECT_TRUE(names[0].starts_with(".~")) << names[0];
    out.write(std::string("whole"));
    out.commit();
    EXPECT_EQ(files(), std::vector<std::string>{longest});
}

// Builds a bottom-up bitmap whose colours differ by column and row, so that swapped channels or
// flipped rows show up in a comparison.
Bitmap gradient_bitmap(int width, int height, int depth) {
    Bitmap b;
    b.width = width;
    b.height = height;
    b.depth = depth;
    // Zero filling also settles the bytes the loops never write: the row padding and the fourth
    // byte of 32-bit pixels.
    b.bytes.assign(b.row_size() * static_cast<std::size_t>(height), 0);
    for (int r = 0; r < height; ++r) {
        // Row r counts from the top of the picture, so r = 0 goes to the last stored row.
        uint8_t *row = b.bytes.data() + static_cast<std::size_t>(height - 1 - r) * b.row_size();
        for (int x = 0; x < width; ++x) {
            const auto blue = static_cast<uint8_t>(x * 8), green = static_cast<uint8_t>(r * 8),
                       red = static_cast<uint8_t>(200 - x - r);
            if (depth == 16) {
                // Packs 5 bits per channel with blue lowest. Pixel (6, 0) has blue 48, green 0 and
                // red 194, giving 6 | 0 | 24 << 10 = 0x6006, stored low byte first as 06 60.
                const unsigned v = (blue >> 3) | ((green >> 3) << 5) | ((red >> 3) << 10);
                row[2 * x] = static_cast<uint8_t>(v);
                row[2 * x + 1] = static_cast<uint8_t>(v >> 8);
            } else {
                uint8_t *p = row + static_cast<std::size_t>(x) * (depth / 8);
                p[0] = blue;
                p[1] = green;
                p[2] = red;
            }
        }
    }
    return b;
}

TEST_F(OutputFileTest, PictureFilesReadBackAsThePixelsOfTheBitmapAtEveryDepth) {
    for (const int depth : {16, 24, 32}) {
        // An odd width: rows of the bitmap carry padding.
        const Bitmap bitmap = gradient_bitmap(7, 5, depth);
        const RgbImage expected = to_rgb(bitmap);
        // 16-bit pixels widen their 5 bits to 8 by repeating the top bits.
        EXPECT_EQ(expected.rgb[3 * 6 + 2], depth == 16 ? 49 : 48) << "blue of (6, 0)";
        for (const ImageFormat format : {ImageFormat::png, ImageFormat::bmp, ImageFormat::ppm}) {
            SCOPED_TRACE(std::to_string(depth) + " bits, " + extension_of(format));
            const std::vector<uint8_t> file = encode_picture_file(bitmap, format);
            const RgbImage back = decode_image(file, "picture");
            EXPECT_EQ(back.width, 7);
            EXPECT_EQ(back.height, 5);
            EXPECT_EQ(back.rgb, expected.rgb);
        }
    }
}

TEST(PictureFiles, ABmpFileCarriesTheDecodersBitmapUnchanged) {
    const Bitmap bitmap = gradient_bitmap(5, 3, 24);
    const std::vector<uint8_t> file = encode_bmp(bitmap);
    // 54 is the 14-byte file header plus the 40-byte info header.
    ASSERT_EQ(file.size(), 54 + bitmap.bytes.size());
    EXPECT_EQ(file[0], 'B');
    EXPECT_EQ(file[1], 'M');
    // The header fields are little-endian and these values are below 256, so checking the lowest
    // byte is enough to read them.
    EXPECT_EQ(file[10], 54) << "pixel data offset";
    EXPECT_EQ(file[22], 3) << "positive height: bottom-up";
    EXPECT_EQ(file[28], 24) << "bits per pixel";
    EXPECT_TRUE(std::equal(bitmap.bytes.begin(), bitmap.bytes.end(), file.begin() + 54));
}

TEST(PictureFiles, DamagedOrUnknownFilesAreRefusedWithTheirName) {
    // The 4 by 4 PPM needs 48 pixel bytes and has 3. The one 99999 wide has no pixels at all, yet
    // must be refused for its size, so that check has to come before the one for missing data.
    const std::vector<std::pair<std::vector<uint8_t>, std::string>> cases = {
        {{'h', 'e', 'l', 'l', 'o'}, "not a PNG, JPEG, BMP"},
        {{0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0, 0}, "PNG"},
        {{0xFF, 0xD8, 0xFF, 0xE0, 0, 0}, "JPEG"},
        {{'B', 'M', 0, 0}, "truncated BMP"},
        {{'P', '6', ' ', '4', ' ', '4', ' ', '2', '5', '5', '\n', 1, 2, 3}, "truncated PPM"},
        {{'P', '6', ' ', '9', '9', '9', '9', '9', ' ', '4', ' ', '2', '5', '5', '\n'}, "not supported"},
    };
    for (const auto &[bytes, message] : cases) {
        try {
            decode_image(bytes, "pic.x");
            // Reached only when decode_image returns normally; an exception of another type leaves
            // the loop and fails the test as well.
            ADD_FAILURE() << "accepted: " << message;
        } catch (const ToolError &e) {
            EXPECT_NE(std::string(e.what()).find("pic.x: "), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
        }
    }
}

}  // namespace
}  // namespace morvel::cli::test
