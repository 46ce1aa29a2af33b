// The records of the stages' kernels: the processor's record of every stage
// is the record of the widest instruction set it runs, whichever thread asks
// first and however many ask at once.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "encode/analysis_kernels.h"
#include "encode/band_coder_kernels.h"
#include "encode/band_statistics_kernels.h"
#include "encode/colour_kernels.h"
#include "encode/quantiser_kernels.h"
#include "encode/rd_quantiser_kernels.h"
#include "fielddecode/coefficients_kernels.h"
#include "fielddecode/field_kernels.h"
#include "reconstruct/bitmap_kernels.h"
#include "reconstruct/synthesis_kernels.h"
#include "recording/byte_order_kernels.h"

namespace {

using morvel::best_simd_level;

// Whether the processor's record of a stage, asked for now, holds the same
// kernels as the record of the widest set.
template <typename Kernels>
std::function<bool()> same_as_widest(const Kernels &(*processor)(), Kernels (*for_level)(morvel::SimdLevel)) {
    // The lambda copies both function pointers, so it stays valid after this function returns, and
    // neither is called until it runs. The comparison covers every byte of the record, so padding
    // that differs would count as a mismatch too.
    return [=] {
        const Kernels widest = for_level(best_simd_level());
        return std::memcmp(&processor(), &widest, sizeof(Kernels)) == 0;
    };
}

TEST(ProcessorKernels, EveryStageHasTheWidestSetsRecordInEveryThread) {
    // Building the table only stores the checks. The records are first asked for here inside the
    // threads below.
    const std::vector<std::pair<std::string, std::function<bool()>>> stages = {
        {"synthesis", same_as_widest(morvel::synthesis_kernels, morvel::synthesis_kernels_for)},
        {"bitmap", same_as_widest(morvel::bitmap_kernels, morvel::bitmap_kernels_for)},
        {"byte order", same_as_widest(morvel::byte_order_kernels, morvel::byte_order_kernels_for)},
        {"field", same_as_widest(morvel::field_kernels, morvel::field_kernels_for)},
        {"coefficients", same_as_widest(morvel::coefficients_kernels, morvel::coefficients_kernels_for)},
        {"analysis", same_as_widest(morvel::encode::analysis_kernels, morvel::encode::analysis_kernels_for)},
        {"colour", same_as_widest(morvel::encode::colour_kernels, morvel::encode::colour_kernels_for)},
        {"band statistics",
         same_as_widest(morvel::encode::band_statistics_kernels, morvel::encode::band_statistics_kernels_for)},
        {"quantiser", same_as_widest(morvel::encode::quantiser_kernels, morvel::encode::quantiser_kernels_for)},
        {"rd quantiser",
         same_as_widest(morvel::encode::rd_quantiser_kernels, morvel::encode::rd_quantiser_kernels_for)},
        {"band coder", same_as_widest(morvel::encode::band_coder_kernels, morvel::encode::band_coder_kernels_for)},
    };
    constexpr int kThreads = 8;
    // One row per thread, sized before any thread starts, so no write moves memory. The element is
    // char because vector<bool> packs neighbours into shared bytes.
    std::vector<std::vector<char>> same(kThreads, std::vector<char>(stages.size()));
    std::vector<std::thread> threads;
    // The index is captured by value because the loop goes on changing it; the rest is shared by
    // reference and outlives the joins.
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            // Each thread starts at a different stage: with 11 stages, thread 7 at step 5 checks
            // stage 12 % 11 = 1, the bitmap. The column is therefore the step, not the stage.
            for (size_t s = 0; s < stages.size(); ++s) same[t][s] = stages[(s + t) % stages.size()].second();
        });
    // Joining makes the threads' writes visible to the reads below.
    for (std::thread &t : threads) t.join();
    // The same rotation turns a step back into its stage's name.
    for (int t = 0; t < kThreads; ++t)
        for (size_t s = 0; s < stages.size(); ++s)
            EXPECT_TRUE(same[t][s]) << stages[(s + t) % stages.size()].first << ", thread " << t;
}

}  // namespace
