// How close the target-rate mode comes to its target, picture by picture, on
// the photographs: sequences of pans with a cut, one picture repeated, and a
// long run; prints the error of every kind of picture (the first and the one
// after a cut included), the mean |error|, the worst picture and the codings
// per field, as Markdown tables.
//
// usage: rate_sequence [--quick] [--long N] [-j THREADS] [--tolerance T] [--max-codings N] [--csv FILE] [--photos DIR]
//
//   --quick    only 720 x 576 frames, and a long run of 200 pictures
//   --long N   pictures of the long run (default 1000)
//   --tolerance T, --max-codings N   the loop's settings (TargetRateSettings)
//   --csv FILE every picture's rate, one line each
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "encode/target_rate.h"
#include "tools/photos.h"

namespace {

using namespace morvel::encode;
namespace tools = morvel::tools;

struct Size {
    int32_t width, height;
};

// One picture's outcome: run_sequence adds up the figures of its fields here, and summarise pools
// them over any group of pictures.
struct PictureResult {
    double bpp = 0.0;
    double error = 0.0;  // bpp / target - 1
    int32_t fields = 0;
    int32_t codings = 0;           // over the picture's fields
    int32_t worst_codings = 0;     // of one field
    // One flag for the whole picture, so the long run's last column counts pictures, not fields.
    bool unreachable = false;      // a field whose target lay beyond every width
    int32_t restarted_fields = 0;  // begun from the rate model alone (first field, cut)
    int32_t restarted_codings = 0;
};

// Photographs fitted to 4/3 of the picture width, so that a pan can move a
// third of the width across each.
struct PhotoSet {
    // The size of the pictures to encode, not of the images in `wide`: for 720 x 576 those are 960
    // x 576.
    Size size{};
    // In the order of photo_names(), so an index means the same photograph in every set.
    std::vector<tools::Image> wide;
};

// Picture `step` of `steps` of a pan across one photograph.
RgbPicture pan_picture(const tools::Image &wide, Size size, int32_t step, int32_t steps) {
    // The room the window has to move: 960 - 720 = 240 pixels. `wide` must be at least as wide as
    // the picture and have the same height.
    const int32_t travel = wide.width - size.width;
    // Dividing by steps - 1 makes the last picture end flush with the right edge: with 8 steps and
    // 240 pixels of travel the offsets are 0, 34, 68 and so on up to 240. A pan of one step stays
    // at the left and avoids a division by zero.
    const int32_t offset = steps > 1 ? step * travel / (steps - 1) : 0;
    RgbPicture p{size.width, size.height, std::vector<uint8_t>(static_cast<size_t>(size.width) * size.height * 3)};
    // Copied row by row because the strides differ: source rows are wide.width pixels long, the
    // picture's only size.width, at 3 bytes a pixel.
    for (int32_t y = 0; y < size.height; ++y)
        std::copy_n(wide.rgb.begin() + (static_cast<size_t>(y) * wide.width + offset) * 3, size.width * 3,
                    p.rgb.begin() + static_cast<size_t>(y) * size.width * 3);
    return p;
}

using PictureSource = std::function<RgbPicture(int32_t)>;

// These two start at the library's defaults and may be changed while main reads its options. The
// worker threads start later and only read them, so no lock is needed.
double g_tolerance = TargetRateSettings{}.tolerance;
int32_t g_max_codings = TargetRateSettings{}.max_codings;

// Encodes pictures 0 to pictures - 1 in order through a single encoder, so that what the rate
// control learns from one picture can serve the next. The encoder and scratch memory are local,
// which lets several sequences run at once on different threads.
std::vector<PictureResult> run_sequence(Size size, double target, int32_t pictures, const PictureSource &source) {
    TargetRateEncoder encoder;
    EncoderScratch scratch;
    TargetRateSettings settings;
    settings.bits_per_pixel = target;
    settings.tolerance = g_tolerance;
    settings.max_codings = g_max_codings;
    // A failure here or in the loop ends the whole tool, so no table is printed from a sequence
    // with pictures left out.
    if (!target_rate_begin(encoder, size.width, size.height, settings)) std::exit(1);
    std::vector<PictureResult> results;
    std::vector<FieldRate> rates;
    for (int32_t k = 0; k < pictures; ++k) {
        const RgbPicture picture = source(k);
        EncodedPicture out;
        if (encode_picture_at_rate(encoder, picture.view(), EncoderSettings{}, scratch, out, &rates) !=
            EncodeStatus::kOk)
            std::exit(1);
        PictureResult r;
        r.bpp = out.bits_per_pixel();
        // Relative and signed: 1.03 bpp against a target of 1.0 gives +0.03, which is 3% over. The
        // target must not be zero.
        r.error = r.bpp / target - 1.0;
        r.fields = static_cast<int32_t>(rates.size());
        for (const FieldRate &f : rates) {
            r.codings += f.codings;
            r.worst_codings = std::max(r.worst_codings, f.codings);
            r.unreachable |= f.outcome == RateOutcome::kTargetTooHigh || f.outcome == RateOutcome::kTargetTooLow;
            // The codings of a restarted field are counted here as well as in the total above;
            // summarise subtracts them to get those of the other fields.
            if (f.restarted) {
                ++r.restarted_fields;
                r.restarted_codings += f.codings;
            }
        }
        results.push_back(r);
    }
    return results;
}

struct Summary {
    int32_t pictures = 0;
    double mean_abs = 0.0;
    double worst = 0.0;  // signed, largest magnitude
    int32_t outside_2 = 0;
    double codings_per_field = 0.0;
    int32_t most_codings = 0;
    int32_t restarted_fields = 0;
    double restarted_codings_per_field = 0.0;  // of the fields begun from the model alone
    double carried_codings_per_field = 0.0;    // of the others
    double mean_bpp = 0.0;
};

// Takes pointers so that the same results can be grouped in several ways without copying. The
// vectors they point into must not be resized while the groups are in use.
Summary summarise(const std::vector<const PictureResult *> &results) {
    Summary s;
    int64_t fields = 0, codings = 0, restarted_codings = 0;
    for (const PictureResult *r : results) {
        s.restarted_fields += r->restarted_fields;
        restarted_codings += r->restarted_codings;
        ++s.pictures;
        s.mean_abs += std::fabs(r->error);
        // Compares magnitudes but keeps the sign, so -3% replaces +2%. On a tie the earlier
        // picture stays.
        if (std::fabs(r->error) > std::fabs(s.worst)) s.worst = r->error;
        // Adds 1 for each picture off by more than 2%; an error of exactly 0.02 counts as inside.
        s.outside_2 += std::fabs(r->error) > 0.02;
        fields += r->fields;
        codings += r->codings;
        s.most_codings = std::max(s.most_codings, r->worst_codings);
        s.mean_bpp += r->bpp;
    }
    // An empty group keeps its zeros instead of dividing by zero.
    if (s.pictures > 0) {
        s.mean_abs /= s.pictures;
        s.mean_bpp /= s.pictures;
    }
    // Total codings over total fields, not a mean of the pictures' own ratios. With 4 fields and 9
    // codings, where one restarted field took 5, this gives 2.25, the restarted fields 5.00 and
    // the others 4 / 3 = 1.33.
    s.codings_per_field = fields > 0 ? static_cast<double>(codings) / static_cast<double>(fields) : 0.0;
    if (s.restarted_fields > 0)
        s.restarted_codings_per_field = static_cast<double>(restarted_codings) / s.restarted_fields;
    if (fields > s.restarted_fields)
        s.carried_codings_per_field =
            static_cast<double>(codings - restarted_codings) / static_cast<double>(fields - s.restarted_fields);
    return s;
}

// Takes a fraction and prints its sign even when positive: 0.0123 becomes "+1.23%".
std::string percent(double e) {
    char text[32];
    std::snprintf(text, sizeof text, "%+.2f%%", 100.0 * e);
    return text;
}

// Runs jobs 0..count-1 on `threads` threads.
void run_parallel(int32_t count, int32_t threads, const std::function<void(int32_t)> &job) {
    // The shared counter hands out the jobs, so a thread that finishes a short one simply takes
    // the next. Jobs may end in any order and must write only to places of their own.
    std::atomic<int32_t> next{0};
    std::vector<std::thread> pool;
    // A thread count of zero or less still gives one thread, which also covers a -j value that
    // atoi reads as 0.
    for (int32_t t = 0; t < std::max(1, threads); ++t)
        pool.emplace_back([&] {
            // The increment is atomic, so no index is given out twice. Each thread stops at its
            // first number past the end: with 3 jobs and 2 threads, those are 3 and 4.
            for (int32_t i; (i = next++) < count;) job(i);
        });
    // The threads hold references to the counter and the job, so they must finish before this
    // returns. Joining also lets the caller read the results without a lock.
    for (std::thread &t : pool) t.join();
}

}  // namespace

// Loads all the wide photographs first, then runs the pans, the repeated picture and the long run,
// printing the tables of each part before the next begins. The pan and long run results are kept
// to the end for the CSV file.
int main(int argc, char **argv) {
    bool quick = false;
    int32_t long_run = 1000, threads = 4;
    std::string csv_path, directory = tools::kPhotoDirectory;
    // An option that needs a value but comes last matches no branch and ends at the usage text.
    // That exits with 2, while failures in the work itself exit with 1.
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--quick") {
            quick = true;
            // Options take effect from left to right: --long after --quick sets its own length,
            // but before it is overwritten by 200.
            long_run = 200;
        } else if (a == "--long" && i + 1 < argc) {
            long_run = std::atoi(argv[++i]);
        } else if (a == "-j" && i + 1 < argc) {
            threads = std::atoi(argv[++i]);
        } else if (a == "--csv" && i + 1 < argc) {
            csv_path = argv[++i];
        } else if (a == "--tolerance" && i + 1 < argc) {
            g_tolerance = std::atof(argv[++i]);
        } else if (a == "--max-codings" && i + 1 < argc) {
            g_max_codings = std::atoi(argv[++i]);
        } else if (a == "--photos" && i + 1 < argc) {
            directory = argv[++i];
        } else {
            std::fprintf(stderr,
                         "usage: rate_sequence [--quick] [--long N] [-j THREADS] [--tolerance T] [--max-codings N] "
                         "[--csv FILE] [--photos DIR]\n");
            return 2;
        }
    }
    // 720 x 576 must stay first in both lists: the table of first pictures and the long run take
    // sets[0] to be that size.
    const std::vector<Size> sizes =
        quick ? std::vector<Size>{{720, 576}} : std::vector<Size>{{720, 576}, {720, 288}, {360, 288}, {180, 144}};
    const std::vector<std::string> &names = tools::photo_names();
    const int32_t photos = static_cast<int32_t>(names.size());

    std::vector<PhotoSet> sets;
    for (const Size &size : sizes) {
        PhotoSet set;
        set.size = size;
        for (const std::string &name : names) {
            tools::Image wide;
            // Multiplying before dividing keeps the widths exact: 720 becomes 960 and 180 becomes
            // 240.
            if (!tools::load_photo("rate_sequence", directory, name, size.width * 4 / 3, size.height, wide)) return 1;
            set.wide.push_back(std::move(wide));
        }
        sets.push_back(std::move(set));
    }

    // Pans with a cut: for each photograph a sequence of 16 pictures, 8 of a
    // pan across it, then 8 across the next photograph.
    constexpr int32_t kPan = 8;
    const std::vector<double> pan_rates = {0.5, 1.0, 2.0, 4.0};
    struct PanJob {
        size_t set;
        double rate;
        int32_t photo;
        std::vector<PictureResult> results;
    };
    // One job for each size, rate and starting photograph: 4 x 4 x 13 = 208 in a full run. The
    // list is complete before the threads start, so the references they take to its elements stay
    // valid.
    std::vector<PanJob> pans;
    for (size_t s = 0; s < sets.size(); ++s)
        for (double rate : pan_rates)
            for (int32_t p = 0; p < photos; ++p) pans.push_back({s, rate, p, {}});
    // Each job writes only its own element's results and reads the shared image sets, so the jobs
    // need no lock.
    run_parallel(static_cast<int32_t>(pans.size()), threads, [&](int32_t i) {
        PanJob &j = pans[i];
        const PhotoSet &set = sets[j.set];
        // k / kPan is 0 for pictures 0 to 7 and 1 for 8 to 15, which moves to the next photograph
        // at the cut; the remainder by `photos` makes the last one cut to the first. k % kPan
        // starts the second pan at the left edge again.
        j.results = run_sequence(set.size, j.rate, 2 * kPan, [&](int32_t k) {
            return pan_picture(set.wide[(j.photo + k / kPan) % photos], set.size, k % kPan, kPan);
        });
    });

    std::printf(
        "### Pans with a cut\n\n"
        "%d sequences of %d pictures for each size and rate: a pan across one photograph (%d pictures), a cut, "
        "a pan across the next.\n\n",
        photos, 2 * kPan, kPan);
    std::printf(
        "| picture size | target bpp | first picture: mean abs / worst | after the cut: mean abs / worst | "
        "all pictures: mean abs | worst | outside +-2%% | codings per field (most) | restarted fields: "
        "count, codings per field | other fields: codings per field |\n"
        "|---|---|---|---|---|---|---|---|---|---|\n");
    for (size_t s = 0; s < sets.size(); ++s) {
        for (double rate : pan_rates) {
            std::vector<const PictureResult *> all, first, cut;
            for (const PanJob &j : pans) {
                // The exact comparison of doubles works because each job's rate was copied from
                // this same list.
                if (j.set != s || j.rate != rate) continue;
                for (const PictureResult &r : j.results) all.push_back(&r);
                first.push_back(&j.results[0]);
                // Picture kPan, counted from 0, is the first one of the second photograph.
                cut.push_back(&j.results[kPan]);
            }
            const Summary a = summarise(all), f = summarise(first), c = summarise(cut);
            std::printf(
                "| %dx%d | %.1f | %.2f%% / %s | %.2f%% / %s | %.2f%% | %s | %d of %d | %.2f (%d) | %d, %.2f | %.2f |\n",
                sets[s].size.width, sets[s].size.height, rate, 100.0 * f.mean_abs, percent(f.worst).c_str(),
                100.0 * c.mean_abs, percent(c.worst).c_str(), 100.0 * a.mean_abs, percent(a.worst).c_str(), a.outside_2,
                a.pictures, a.codings_per_field, a.most_codings, a.restarted_fields, a.restarted_codings_per_field,
                a.carried_codings_per_field);
        }
    }

    std::printf("\nThe first picture of each sequence at 720x576, error at each target:\n\n| photograph |");
    for (double rate : pan_rates) std::printf(" %.1f bpp |", rate);
    std::printf("\n|---|");
    for (size_t r = 0; r < pan_rates.size(); ++r) std::printf("---|");
    std::printf("\n");
    for (int32_t p = 0; p < photos; ++p) {
        std::printf("| %s |", names[p].substr(0, names[p].find("_by_")).c_str());
        // The rates are walked in the order of the header's columns, and just one job matches each
        // rate and photograph, so every row gets one cell per rate.
        for (double rate : pan_rates)
            for (const PanJob &j : pans)
                if (j.set == 0 && j.rate == rate && j.photo == p)
                    std::printf(" %s |", percent(j.results[0].error).c_str());
        std::printf("\n");
    }

    // One picture repeated: the test photograph's original, 60 times.
    constexpr int32_t kRepeats = 60;
    constexpr double kRepeatRate = 1.5;
    std::printf(
        "\n### One picture repeated\n\nseeding, %d times at %.1f bpp.\n\n"
        "| picture size | first picture | pictures until all within 1%% | mean abs | worst | codings per field |\n"
        "|---|---|---|---|---|---|\n",
        kRepeats, kRepeatRate);
    const Size repeat_sizes[] = {{180, 144}, {360, 288}, {720, 576}};
    for (const Size &size : repeat_sizes) {
        tools::Image picture;
        if (!tools::load_photo("rate_sequence", directory, tools::kTestPhotoName, size.width, size.height, picture))
            return 1;
        // The source ignores the picture number and returns the same image each time, so changes
        // in the rate come from the rate control, not from the content.
        const std::vector<PictureResult> results =
            run_sequence(size, kRepeatRate, kRepeats, [&](int32_t) { return picture; });
        // Ends as one past the last picture that is off by more than 1%. If pictures 0, 1 and 4
        // are off, it is 5; it is 0 if none is, and 60 if the last one still is.
        int32_t settled = 0;
        for (int32_t k = 0; k < kRepeats; ++k)
            if (std::fabs(results[k].error) > 0.01) settled = k + 1;
        std::vector<const PictureResult *> all;
        for (const PictureResult &r : results) all.push_back(&r);
        const Summary a = summarise(all);
        std::printf("| %dx%d | %.3f bpp (%s) | %d | %.2f%% | %s | %.2f |\n", size.width, size.height, results[0].bpp,
                    percent(results[0].error).c_str(), settled, 100.0 * a.mean_abs, percent(a.worst).c_str(),
                    a.codings_per_field);
        // These sequences run one after another on the main thread, so flushing shows each row as
        // soon as it is ready.
        std::fflush(stdout);
    }

    // A long run: pans of 50 pictures across the photographs in turn, a cut
    // every 50 pictures.
    constexpr int32_t kLongPan = 50;
    const std::vector<double> long_rates = {0.5, 1.0, 1.5, 10.0};
    const Size long_size{720, 576};
    const PhotoSet &frames = sets[0];
    // Sized before the threads start, so that each can assign its own element without the outer
    // vector being reallocated.
    std::vector<std::vector<PictureResult>> long_results(long_rates.size());
    run_parallel(static_cast<int32_t>(long_rates.size()), threads, [&](int32_t i) {
        // The photograph changes every 50 pictures and the list wraps round: with 13 photographs,
        // picture 650 begins the first one again. The default 1000 pictures make 20 pans.
        long_results[i] = run_sequence(long_size, long_rates[i], long_run, [&](int32_t k) {
            return pan_picture(frames.wide[(k / kLongPan) % photos], long_size, k % kLongPan, kLongPan);
        });
    });
    std::printf(
        "\n### A long run\n\n%d pictures of 720x576, pans of %d pictures across the photographs in turn.\n\n"
        "| target bpp | mean bpp | mean error | first 100: mean error | last 100: mean error | mean abs | worst | "
        "codings per field (most) | restarted fields | unreachable |\n|---|---|---|---|---|---|---|---|---|---|\n",
        long_run, kLongPan);
    for (size_t i = 0; i < long_rates.size(); ++i) {
        const std::vector<PictureResult> &results = long_results[i];
        std::vector<const PictureResult *> all, head, tail;
        int32_t unreachable = 0;
        for (size_t k = 0; k < results.size(); ++k) {
            all.push_back(&results[k]);
            if (k < 100) head.push_back(&results[k]);
            // Written as a sum because k and size() are unsigned: size() - 100 would wrap round in
            // a run of fewer than 100 pictures. Of 1000 pictures the tail starts at 900; in runs
            // shorter than 200 the head and tail overlap.
            if (k + 100 >= results.size()) tail.push_back(&results[k]);
            unreachable += results[k].unreachable;
        }
        const Summary a = summarise(all), h = summarise(head), t = summarise(tail);
        const double target = long_rates[i];
        // The mean errors come from the mean rate, so pictures over and under the target cancel
        // out. The mean abs column keeps them apart: errors of +2% and -2% give 0% in the one and
        // 2% in the other.
        std::printf("| %.1f | %.4f | %s | %s | %s | %.2f%% | %s | %.2f (%d) | %d | %d |\n", target, a.mean_bpp,
                    percent(a.mean_bpp / target - 1.0).c_str(), percent(h.mean_bpp / target - 1.0).c_str(),
                    percent(t.mean_bpp / target - 1.0).c_str(), 100.0 * a.mean_abs, percent(a.worst).c_str(),
                    a.codings_per_field, a.most_codings, a.restarted_fields, unreachable);
    }

    // Written last, when the tables are already out, so a path that cannot be opened loses only
    // the CSV file and the exit status.
    if (!csv_path.empty()) {
        FILE *csv = std::fopen(csv_path.c_str(), "w");
        if (!csv) {
            std::fprintf(stderr, "rate_sequence: cannot write %s\n", csv_path.c_str());
            return 1;
        }
        std::fprintf(csv, "run,size,target,sequence,picture,bpp,error,codings\n");
        // For pans, the sequence column is the index of the starting photograph and picture 8 is
        // the first after the cut.
        for (const PanJob &j : pans)
            for (size_t k = 0; k < j.results.size(); ++k)
                std::fprintf(csv, "pan,%dx%d,%.3f,%d,%zu,%.5f,%.5f,%d\n", sets[j.set].size.width,
                             sets[j.set].size.height, j.rate, j.photo, k, j.results[k].bpp, j.results[k].error,
                             j.results[k].codings);
        // Each target has a single long run, so its sequence column is fixed at 0 and the target
        // tells the runs apart.
        for (size_t i = 0; i < long_rates.size(); ++i)
            for (size_t k = 0; k < long_results[i].size(); ++k)
                std::fprintf(csv, "long,720x576,%.3f,0,%zu,%.5f,%.5f,%d\n", long_rates[i], k, long_results[i][k].bpp,
                             long_results[i][k].error, long_results[i][k].codings);
        std::fclose(csv);
    }
    return 0;
}
