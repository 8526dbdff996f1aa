// The knobs' arithmetic: curves, drag travel, rounding and the bipolar test.
#include <gtest/gtest.h>

#include <cmath>

#include "knob/knob_travel.h"

namespace pellisar {
namespace {

TEST(KnobRounding, HalvesGoToTheEvenNeighbour) {
    const struct {
        double in;
        double out;
    } cases[] = {{2.5, 2}, {3.5, 4}, {-2.5, -2}, {2.4, 2}, {2.6, 3}, {0.5, 0}};
    for (const auto& c : cases) EXPECT_EQ(round_half_even(c.in), c.out) << c.in;
}

TEST(KnobRange, BipolarOnlyWhenSymmetricAroundZero) {
    const struct {
        double min;
        double max;
        bool bipolar;
    } cases[] = {{-24, 24, true}, {-24, 12, false}, {0, 24, false}, {-24, 0, false},
                 {-1, 1 + 1e-12, true}, {-1, 1.001, false}, {0, 0, false}};
    for (const auto& c : cases) EXPECT_EQ(is_bipolar_range(c.min, c.max), c.bipolar) << c.min << ".." << c.max;
}

TEST(KnobCurve, LinearAndLogarithmicPositionsAndEnds) {
    const KnobTravel linear{0, 100, false, false};
    const KnobTravel log{1, 10000, true, false};
    EXPECT_DOUBLE_EQ(linear.normalised(25), 0.25);
    EXPECT_DOUBLE_EQ(linear.normalised(-5), 0.0);
    EXPECT_DOUBLE_EQ(linear.normalised(500), 1.0);
    EXPECT_DOUBLE_EQ(log.normalised(1), 0.0);
    EXPECT_DOUBLE_EQ(log.normalised(10000), 1.0);
    EXPECT_NEAR(log.normalised(1250.875), 0.5, 1e-12);  // half travel at minimum + span / 8
    EXPECT_EQ((KnobTravel{5, 5, false, false}.normalised(5)), 0.0);
    EXPECT_EQ((KnobTravel{5, 5, true, false}.normalised(5)), 0.0);
}

// Dragging n·200 pixels up from the minimum lands where the curve puts position n, and
// the painter's position of that value is n again.
TEST(KnobCurve, DragAndPositionRoundTrip) {
    for (bool is_log : {false, true}) {
        const KnobTravel travel{1, 10000, is_log, false};
        for (double n : {0.0, 0.1, 0.25, 0.5, 0.75, 1.0}) {
            const double value = travel.dragged(travel.minimum, n * 200.0);
            const double expected = is_log ? 1 + 9999 * n * n * n : 1 + 9999 * n;
            EXPECT_NEAR(value, expected, 1e-9) << "log " << is_log << " n " << n;
            EXPECT_NEAR(travel.normalised(value), n, 1e-9) << "log " << is_log << " n " << n;
        }
    }
}

TEST(KnobDrag, IsAbsoluteClampedAndRoundedWhenWhole) {
    const KnobTravel linear{0, 10, false, false};
    EXPECT_DOUBLE_EQ(linear.dragged(4, 0), 4);
    EXPECT_DOUBLE_EQ(linear.dragged(4, 20), 5);   // 20 px is 0.1 of the travel
    EXPECT_DOUBLE_EQ(linear.dragged(4, -20), 3);
    EXPECT_DOUBLE_EQ(linear.dragged(4, 1000), 10);
    EXPECT_DOUBLE_EQ(linear.dragged(4, -1000), 0);
    const KnobTravel whole{0, 10, false, true};
    EXPECT_DOUBLE_EQ(whole.dragged(4, 30), 6);  // 5.5 rounds to even
    EXPECT_DOUBLE_EQ(whole.dragged(4, 50), 6.0);
    const KnobTravel log{1, 10000, true, false};
    EXPECT_NEAR(log.dragged(1250.875, -100), 1, 1e-9);  // from half travel back down to the bottom
    const KnobTravel empty{3, 3, false, false};
    EXPECT_DOUBLE_EQ(empty.dragged(3, 150), 3);
}

// A logarithmic knob whose range starts at 0 (the noise gate's hold, 0 … 500 ms): the
// curve takes no logarithm of the minimum, so every position has a finite value, 0 is
// reachable by drag and wheel, and leaving it by a drag or a wheel notch moves up.
TEST(KnobCurve, ALogarithmicTravelFromZeroStaysFiniteAndReachesZero) {
    const KnobTravel hold{0, 500, true, false};
    EXPECT_DOUBLE_EQ(hold.normalised(0), 0.0);
    EXPECT_DOUBLE_EQ(hold.normalised(500), 1.0);
    for (double rise = -300; rise <= 300; rise += 7) {
        const double value = hold.dragged(10, rise);
        EXPECT_TRUE(std::isfinite(value)) << rise;
        EXPECT_TRUE(std::isfinite(hold.normalised(value))) << rise;
    }
    EXPECT_DOUBLE_EQ(hold.dragged(10, -1000), 0.0);
    EXPECT_GT(hold.dragged(0, 20), 0.0);
    EXPECT_GT(hold.wheeled(0, 1), 0.0);
    EXPECT_DOUBLE_EQ(hold.wheeled(1, -100), 0.0);
    const KnobTravel whole_hold{0, 500, true, true};
    EXPECT_DOUBLE_EQ(whole_hold.wheeled(0, 1), 1.0);  // a whole-number knob moves at least a unit
}

}  // namespace
}  // namespace pellisar
