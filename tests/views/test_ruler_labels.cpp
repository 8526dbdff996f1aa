// The waveform ruler's steps, decimals and labels.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <span>

#include "waveform/ruler_labels.h"
#include "waveform/waveform_constants.h"

using namespace pellisar;

namespace {

// With no span or no width there is no scale to measure a step against, so the last entry of the
// ladder comes back: 3600 s for time, 500,000,000 frames for samples. Zero and negative inputs are
// treated alike.
TEST(RulerStepTest, AnEmptySpanOrWidthGivesTheCoarsestStep) {
    EXPECT_EQ(ruler_step(0.0, 800, 80, std::span<const double>(RULER_TIME_STEPS)), 3600.0);
    EXPECT_EQ(ruler_step(10.0, 0, 80, std::span<const double>(RULER_TIME_STEPS)), 3600.0);
    EXPECT_EQ(ruler_step(-1.0, 800, 80, std::span<const std::int64_t>(RULER_SAMPLE_STEPS)), 500000000);
    EXPECT_EQ(ruler_step(1000.0, -5, 80, std::span<const std::int64_t>(RULER_SAMPLE_STEPS)), 500000000);
}

TEST(RulerStepTest, PicksTheFinestStepWideEnoughToLabel) {
    // 10 s over 1000 px: a step needs 0.8 s for 80 px, so 1 s is the first.
    EXPECT_EQ(ruler_step(10.0, 1000, 80, std::span<const double>(RULER_TIME_STEPS)), 1.0);
    // 50 px cover 10 * 50 / 1000 = 0.5 s, exactly one of the steps, so a step that just reaches
    // the wanted width counts.
    EXPECT_EQ(ruler_step(10.0, 1000, 50, std::span<const double>(RULER_TIME_STEPS)), 0.5);
    EXPECT_EQ(ruler_step(1e-4, 1000, 50, std::span<const double>(RULER_TIME_STEPS)), 0.000005);
    // Here 50 px span 50,000,000 s, wider than the whole ladder; the coarsest step is the
    // fallback, not an error.
    EXPECT_EQ(ruler_step(1e9, 1000, 50, std::span<const double>(RULER_TIME_STEPS)), 3600.0);
    // After 100,000,000 frames the ladder goes to 500,000,000.
    EXPECT_EQ(ruler_step(1.5e9, 1000, 100, std::span<const std::int64_t>(RULER_SAMPLE_STEPS)), 500000000);
    // 60 px cover 44100 * 60 / 1000 = 2646 frames, and the next step up is 5000.
    EXPECT_EQ(ruler_step(44100, 1000, 60, std::span<const std::int64_t>(RULER_SAMPLE_STEPS)), 5000);
}

TEST(RulerDecimalsTest, FollowsTheStepOverTheWholeTimeLadder) {
    for (double step : RULER_TIME_STEPS) {
        int expected = 0;
        // Each decade below one second adds a decimal: 0.5 needs one, 0.000005 needs six.
        if (step < 1e-5) expected = 6;
        else if (step < 1e-4) expected = 5;
        else if (step < 1e-3) expected = 4;
        else if (step < 1e-2) expected = 3;
        else if (step < 1e-1) expected = 2;
        else if (step < 1) expected = 1;
        EXPECT_EQ(ruler_decimals(step), expected) << step;
    }
    // A step finer than the ladder does not add digits past six.
    EXPECT_EQ(ruler_decimals(1e-9), 6);
}

struct LabelCase {
    double seconds;
    int decimals;
    const char* text;
};

class FmtRulerTimeTest : public ::testing::TestWithParam<LabelCase> {};

// 59.9996 at three decimals becomes 60.000 first and then carries into the minutes; splitting
// first would print 0:00:60.000. With no decimals the fraction is dropped, so 59.9 stays at 59.
// Negative and NaN times print as zero, and a negative decimal count means none.
TEST_P(FmtRulerTimeTest, RoundsBeforeSplitting) {
    EXPECT_EQ(fmt_ruler_time(GetParam().seconds, GetParam().decimals), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Labels, FmtRulerTimeTest,
                         ::testing::Values(LabelCase{59.9996, 3, "0:01:00.000"},
                                           LabelCase{59.9, 0, "0:00:59"},
                                           LabelCase{3725.5, 1, "1:02:05.5"},
                                           LabelCase{0.000123, 6, "0:00:00.000123"},
                                           LabelCase{-3.0, 2, "0:00:00.00"},
                                           LabelCase{NAN, 1, "0:00:00.0"},
                                           LabelCase{36000.0, -1, "10:00:00"}));

}  // namespace
