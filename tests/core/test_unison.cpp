/*
 * Checks, against hand-worked values, how an up and a down voice are mixed around a dry block and
 * how pitch shifts turn into ratios.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "common/core_constants.h"
#include "helpers_dsp/pitch_ratios.h"
#include "helpers_dsp/unison.h"
#include "test_plan_fixtures.h"

namespace pellisar {
namespace {

using test::constant_block;

TEST(UnisonMix, FourChannelsTakeTheVoicesOnTheOuterChannelsOnly) {
    const Block b = constant_block(4, 5, 0.4f);
    const std::vector<float> up(5, 0.2f), down(5, -0.6f);
    const auto y = unison_mix(b, up, down, 50.0);
    ASSERT_EQ(y.size(), 4u);
    const double centre = 0.4 * UNISON_CENTRE_GAIN;
    // A spread of 50 halves the voices' gain. With a centre gain of 1/√2, channel 0 gets 0.7071 ×
    // (0.4 + 0.1) ≈ 0.354 and channel 3 gets 0.7071 × (0.4 − 0.3) ≈ 0.071.
    const double side = 0.5 * UNISON_CENTRE_GAIN;
    for (int i = 0; i < 5; ++i) {
        EXPECT_NEAR(y[0][i], centre + 0.2 * side, 1e-7);
        EXPECT_NEAR(y[1][i], centre, 1e-7);
        EXPECT_NEAR(y[2][i], centre, 1e-7);
        EXPECT_NEAR(y[3][i], centre - 0.6 * side, 1e-7);
    }
}

TEST(UnisonMix, MonoTakesTheMeanOfBothVoices) {
    const Block b = constant_block(1, 3, 0.5f);
    const std::vector<float> up(3, 0.25f), down(3, 0.75f);
    const auto y = unison_mix(b, up, down, 100.0);
    // At full spread the voices add their mean, (0.25 + 0.75) / 2 = 0.5, to the dry 0.5.
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(y[0][i], (0.5 + 0.5) * UNISON_CENTRE_GAIN, 1e-7);
}

TEST(UnisonMix, SpreadZeroOnlyScalesByTheCentreGain) {
    const Block b = constant_block(2, 4, -0.8f);
    const std::vector<float> up(4, 1.0f), down(4, 1.0f);
    const auto y = unison_mix(b, up, down, 0.0);
    for (const auto& row : y)
        for (double v : row) EXPECT_NEAR(v, -0.8 / std::sqrt(2.0), 1e-7);
}

TEST(PitchRatios, TapeAndUnisonRatios) {
    EXPECT_DOUBLE_EQ(tape_ratio(12.0), 0.5);
    EXPECT_DOUBLE_EQ(tape_ratio(-12.0), 2.0);
    EXPECT_DOUBLE_EQ(tape_ratio(0.0), 1.0);
    // The argument is in cents: 2^(−12/1200) ≈ 0.99309. As in tape_ratio, a higher pitch gives a
    // smaller ratio.
    const auto [up, down] = unison_ratios(12.0);
    EXPECT_NEAR(up, 0.99309, 5e-6);
    EXPECT_NEAR(down, 1.00696, 5e-6);
    EXPECT_NEAR(up * down, 1.0, 1e-15);
}

}  // namespace
}  // namespace pellisar
