/*
 * Checks the fade curves, which rise from 0 to 1 in a named shape: their lengths and end points,
 * their levels on the way, and that a curve made in parts has exactly the samples of one made
 * whole.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "helpers_dsp/decibels.h"
#include "helpers_dsp/fades.h"

using namespace pellisar;

TEST(FadeCurve, ShortCurves) {
    EXPECT_TRUE(fade_curve(0).empty());
    EXPECT_TRUE(fade_curve(-5).empty());
    // A single sample has no room to rise, so it takes the end value 1, not 0.
    EXPECT_EQ(fade_curve(1), (std::vector<float>{1.0f}));
    EXPECT_EQ(fade_curve(1, "sine"), (std::vector<float>{1.0f}));
    // Sample i sits at i / (n − 1), so the middle one of three is at 0.5, which the exponential
    // shape squares to 0.25.
    EXPECT_EQ(fade_curve(3, "linear"), (std::vector<float>{0.0f, 0.5f, 1.0f}));
    EXPECT_EQ(fade_curve(3, "exponential"), (std::vector<float>{0.0f, 0.25f, 1.0f}));
    EXPECT_EQ(fade_curve(3), fade_curve(3, "linear"));
    EXPECT_EQ(fade_curve(5, "no such shape"), fade_curve(5, "linear"));
}

struct ShapeCase {
    std::string key;
    double midpoint_db;
    double quarter;  // c(0.25)
};

class FadeShapes : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(FadeShapes, RiseFromExactZeroToExactOneThroughTheirMidpointLevel) {
    const ShapeCase& c = GetParam();
    for (int64_t n : {2, 3, 101, 1000, 48001}) {
        const std::vector<float> curve = fade_curve(n, c.key);
        ASSERT_EQ(static_cast<int64_t>(curve.size()), n);
        EXPECT_EQ(curve.front(), 0.0f) << n;
        EXPECT_EQ(curve.back(), 1.0f) << n;
        // Neighbours may be equal, since close samples of a long curve can round to the same
        // float.
        for (size_t i = 1; i < curve.size(); ++i) ASSERT_LE(curve[i - 1], curve[i]) << c.key << " n=" << n;
    }
    // 1001 samples make 1000 steps, so index 500 is exactly halfway and 250 exactly a quarter.
    const std::vector<float> odd = fade_curve(1001, c.key);
    EXPECT_NEAR(lin_to_db(odd[500]), c.midpoint_db, 0.01);
    EXPECT_NEAR(odd[250], c.quarter, 1e-6);
}

// Worked values: the logarithmic shape gives √0.25 = 0.5 at the quarter, the sine sin(π/8) ≈
// 0.3827 and the s_curve (1 − cos(π/4)) / 2 ≈ 0.1464.
INSTANTIATE_TEST_SUITE_P(AllShapes, FadeShapes,
                         ::testing::Values(ShapeCase{"linear", -6.02, 0.25}, ShapeCase{"exponential", -12.04, 0.0625},
                                           ShapeCase{"logarithmic", -3.01, 0.5},
                                           ShapeCase{"s_curve", -6.02, 0.1464466094},
                                           ShapeCase{"sine", -3.01, 0.3826834324}),
                         [](const auto& info) { return info.param.key; });

TEST(FadeCurve, PartsEqualTheWholeCurveBitForBit) {
    for (const char* key : {"linear", "exponential", "logarithmic", "s_curve", "sine"}) {
        const int64_t n = 10007;
        const std::vector<float> whole = fade_curve(n, key);
        std::vector<float> pieced;
        // Ten parts reach 9990, so the eleventh asks for 999 samples and gets the 17 that remain.
        for (int64_t first = 0; first < n; first += 999) {
            const std::vector<float> part = fade_curve_part(n, first, 999, key);
            pieced.insert(pieced.end(), part.begin(), part.end());
        }
        EXPECT_EQ(pieced, whole) << key;
    }
    // Five samples from index 8 would pass the end of 10, so only two come back; a start beyond
    // the end gives none.
    EXPECT_EQ(fade_curve_part(10, 8, 5), (std::vector<float>{fade_curve(10)[8], 1.0f}));
    EXPECT_TRUE(fade_curve_part(10, 12, 5).empty());
    EXPECT_EQ(fade_curve_part(1, 0, 1), (std::vector<float>{1.0f}));
}
