// The three rate tables as the build embeds them: the two reference rows of
// table 1, rows that never fall, the ranges and order of the two shaped tables,
// and the bounds of table 3, which is measured from our own encoder.
#include <gtest/gtest.h>

#include "ratecontrol/rate_model.h"
#include "ratecontrol/rate_tables.h"

namespace {

using morvel::BAND_COUNT;
using morvel::CURVE_POINTS;
using morvel::kRateTables;

TEST(RateTables, TableOneHoldsTheTwoReferenceRows) {
    const float row_0[CURVE_POINTS] = {
        0.001026f, 0.001026f, 0.001027f, 0.001027f, 0.001068f, 0.001103f, 0.001103f, 0.001264f, 0.00216f,
        0.009158f, 0.047637f, 0.091143f, 0.152233f, 0.24326f,  0.351218f, 0.488761f, 0.667769f, 0.87815f,
        1.11901f,  1.361319f, 1.656699f, 1.987965f, 2.376206f, 2.78763f,  3.250063f, 3.739753f, 4.280617f,
        4.889255f, 5.568591f, 6.329392f, 7.160958f, 8.09052f,  9.085882f, 10.159617f, 11.327943f, 12.53921f,
        13.799814f, 15.047209f, 16.333889f, 17.488684f, 18.6166f};
    const float row_39[CURVE_POINTS] = {
        0.150234f,  0.150234f,  0.150234f,  0.150234f,  0.150234f,  0.150234f,  0.150234f,  0.150235f,  0.150235f,
        0.150248f,  0.150248f,  0.150436f,  0.150436f,  0.158087f,  0.290831f,  0.616689f,  1.363821f,  1.487973f,
        1.79104f,   2.129902f,  2.440826f,  2.762738f,  3.05912f,   3.438221f,  3.900179f,  4.350187f,  4.808205f,
        5.291077f,  5.817594f,  6.424405f,  7.097891f,  7.833482f,  8.641439f,  9.583371f,  10.566918f, 11.533954f,
        12.428612f, 13.289372f, 14.412981f, 15.534241f, 16.757025f};
    for (int j = 0; j < CURVE_POINTS; ++j) {
        EXPECT_EQ(kRateTables[0][0][j], row_0[j]) << "point " << j;
        EXPECT_EQ(kRateTables[0][39][j], row_39[j]) << "point " << j;
    }
}

TEST(RateTables, EveryRowIsNonDecreasingAndPositive) {
    for (int t = 0; t < morvel::RATE_TABLE_COUNT; ++t) {
        for (int i = 0; i < BAND_COUNT; ++i) {
            EXPECT_GT(kRateTables[t][i][0], 0.0f) << "table " << t + 1 << " row " << i;
            for (int j = 1; j < CURVE_POINTS; ++j) {
                EXPECT_LE(kRateTables[t][i][j - 1], kRateTables[t][i][j])
                    << "table " << t + 1 << " row " << i << " point " << j;
            }
        }
    }
}

// Tables 1 and 2 are shaped; table 3 is measured, so only its bounds are known:
// a band's floor is the cost of its header alone (above 0), and no band costs
// more than the 16-bit escape of every coefficient.
TEST(RateTables, RangesOfTheTables) {
    struct Range {
        float least_low, least_high, most_low, most_high;
    };
    const Range ranges[] = {{0.0009f, 0.0011f, 18.0f, 19.5f},
                            {0.0009f, 0.001f, 16.5f, 17.5f},
                            {0.0001f, 0.01f, 8.0f, 32.0f}};
    for (int t = 0; t < morvel::RATE_TABLE_COUNT; ++t) {
        float least = kRateTables[t][0][0];
        float most = least;
        for (const auto &row : kRateTables[t]) {
            for (float v : row) {
                least = v < least ? v : least;
                most = v > most ? v : most;
            }
        }
        EXPECT_GE(least, ranges[t].least_low) << "table " << t + 1;
        EXPECT_LT(least, ranges[t].least_high) << "table " << t + 1;
        EXPECT_GE(most, ranges[t].most_low) << "table " << t + 1;
        EXPECT_LE(most, ranges[t].most_high) << "table " << t + 1;
    }
}

TEST(RateTables, TableTwoLiesBelowTableOne) {
    int below = 0;
    const int points = BAND_COUNT * CURVE_POINTS;
    for (int i = 0; i < BAND_COUNT; ++i)
        for (int j = 0; j < CURVE_POINTS; ++j) below += kRateTables[1][i][j] <= kRateTables[0][i][j];
    EXPECT_GE(below, points * 9 / 10);
}

// Floors (point 0) rise with the level, from about a thousandth at level 0 to
// about 0.15 (Y) and 0.29 (U, V) at level 4 and in the low band.
TEST(RateTables, ShapedTableFloorsGrowWithTheLevel) {
    for (int t = 0; t < 2; ++t) {
        for (int i = 3; i < BAND_COUNT; ++i) {
            EXPECT_GE(kRateTables[t][i][0], kRateTables[t][i - 3][0]) << "table " << t + 1 << " row " << i;
        }
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(kRateTables[t][i][0], 0.001f, 0.0001f) << t + 1;
        for (int i = 30; i < BAND_COUNT; ++i) {
            const float floor = i % 3 == 0 ? 0.15f : 0.29f;
            EXPECT_NEAR(kRateTables[t][i][0], floor, floor * 0.1f) << "table " << t + 1 << " row " << i;
        }
    }
}

}  // namespace
