/*
 * Pins the sample arithmetic of joining two blocks: combine_blocks mixes, replaces or crossfades
 * blocks of one shape, crossfade_pair blends a head into the start of a longer tail, and
 * crossfade_limit bounds the length of a loop's crossfade. Expected values come from constant
 * blocks and ramps, whose samples are easy to work out. The fades are checked against fade_curve,
 * with the falling gain taken as the rising curve read backwards.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "helpers_dsp/combine.h"
#include "helpers_dsp/fades.h"
#include "test_plan_fixtures.h"

using namespace pellisar;

namespace {

using test::constant_block;

// Each channel lies 1.0 above the one before, so swapped channels would show: with start 0.1 and
// step 0.05, frame 2 is 0.2 in channel 0 and 1.2 in channel 1.
Block ramp(int64_t channels, int64_t frames, float start, float step) {
    Block b(channels, frames);
    for (int64_t c = 0; c < channels; ++c)
        for (int64_t f = 0; f < frames; ++f) b.at(c, f) = start + step * static_cast<float>(f) + static_cast<float>(c);
    return b;
}

}  // namespace

TEST(CombineBlocks, MixAddsBothSidesAtTheirGainsWithoutLimiting) {
    const Block out = combine_blocks(constant_block(2, 4, 0.8f), constant_block(2, 4, 0.8f), COMBINE_MIX);
    for (int64_t c = 0; c < 2; ++c)
        for (int64_t f = 0; f < 4; ++f) EXPECT_FLOAT_EQ(out.at(c, f), 1.6f);
    // A mode text that is none of the known ones mixes. The destination's gain comes before the
    // source's: 0.5 · 0.5 + 2.0 · (−0.25) = −0.25.
    const Block scaled =
        combine_blocks(constant_block(1, 3, 0.5f), constant_block(1, 3, -0.25f), "any other text", 0.5, 2.0);
    for (int64_t f = 0; f < 3; ++f) EXPECT_FLOAT_EQ(scaled.at(0, f), -0.25f);
}

TEST(CombineBlocks, ReplaceGivesTheSourceAtItsGain) {
    const Block src = ramp(2, 5, -0.5f, 0.2f);
    // The destination and its gain of 3.0 must leave no trace in the result.
    const Block out = combine_blocks(constant_block(2, 5, 0.9f), src, COMBINE_REPLACE, 3.0, 0.5);
    for (int64_t c = 0; c < 2; ++c)
        for (int64_t f = 0; f < 5; ++f) EXPECT_FLOAT_EQ(out.at(c, f), src.at(c, f) * 0.5f);
}

TEST(CombineBlocks, CrossfadeFadesTheDestinationOutAcrossTheWholeBlock) {
    // Over three frames the linear rise is 0, 0.5, 1, so the middle frame is 0.5 · 0.2 + 0.5 · 0.6
    // = 0.4 and the end frames are pure destination and pure source.
    const Block out = combine_blocks(constant_block(1, 3, 0.2f), constant_block(1, 3, 0.6f), COMBINE_CROSSFADE);
    EXPECT_FLOAT_EQ(out.at(0, 0), 0.2f);
    EXPECT_FLOAT_EQ(out.at(0, 1), 0.4f);
    EXPECT_FLOAT_EQ(out.at(0, 2), 0.6f);
    // Gains apply before the blend, and the shape is the one asked for.
    const Block sine =
        combine_blocks(constant_block(1, 5, 1.0f), constant_block(1, 5, 1.0f), COMBINE_CROSSFADE, 0.5, 2.0, "sine");
    const std::vector<float> rise = fade_curve(5, "sine");
    for (int64_t f = 0; f < 5; ++f)
        EXPECT_NEAR(sine.at(0, f), 0.5 * rise[static_cast<size_t>(4 - f)] + 2.0 * rise[static_cast<size_t>(f)], 1e-6)
            << f;
}

TEST(CombineBlocks, BlocksOfDifferentShapesAreRefusedByName) {
    for (const auto mode : {COMBINE_MIX, COMBINE_REPLACE, COMBINE_CROSSFADE}) {
        try {
            // The shapes differ in both channels and frames, and the message must give both as
            // (channels, frames), whatever the mode.
            combine_blocks(constant_block(2, 10, 0.0f), constant_block(1, 12, 0.0f), mode);
            FAIL() << "no exception for " << mode;
        } catch (const std::invalid_argument& e) {
            const std::string what = e.what();
            EXPECT_NE(what.find("(2, 10)"), std::string::npos) << what;
            EXPECT_NE(what.find("(1, 12)"), std::string::npos) << what;
        }
    }
}

TEST(CrossfadePair, BlendsOnlyTheOverlapAndKeepsTheRestOfTheTail) {
    const Block tail = ramp(2, 10, 0.1f, 0.05f);
    const Block head = constant_block(2, 4, -0.3f);
    const Block out = crossfade_pair(tail, head, "linear");
    ASSERT_EQ(out.frames(), 10);
    const std::vector<float> rise = fade_curve(4, "linear");
    for (int64_t c = 0; c < 2; ++c) {
        for (int64_t f = 0; f < 4; ++f) {
            // The overlap is the head's four frames, so the tail's gain runs 1, 2/3, 1/3, 0 while
            // the head's runs 0, 1/3, 2/3, 1.
            const double fall = rise[static_cast<size_t>(3 - f)];
            EXPECT_NEAR(out.at(c, f), tail.at(c, f) * fall + head.at(c, f) * rise[static_cast<size_t>(f)], 1e-7);
        }
        // Compared exactly: past the overlap the tail is copied, not scaled.
        for (int64_t f = 4; f < 10; ++f) EXPECT_EQ(out.at(c, f), tail.at(c, f));
    }
    EXPECT_EQ(out.at(0, 0), tail.at(0, 0));
    EXPECT_EQ(out.at(0, 3), head.at(0, 3));
}

TEST(CrossfadePair, SineKeepsEqualPowerAndAnEmptyHeadLeavesTheTail) {
    // An odd length has a true middle frame, 50, where both sine gains are about 0.7071.
    const int64_t n = 101;
    const Block out = crossfade_pair(constant_block(1, n, 1.0f), constant_block(1, n, 1.0f), "sine");
    // Equal power: fall² + rise² = 1, so equal correlated inputs bulge to √2 mid-way.
    EXPECT_NEAR(out.at(0, 50), std::sqrt(2.0), 1e-6);
    const Block tail = ramp(2, 6, 0.0f, 0.1f);
    const Block same = crossfade_pair(tail, Block::zeros(2, 0), "linear");
    for (int64_t f = 0; f < 6; ++f) EXPECT_EQ(same.at(1, f), tail.at(1, f));
    EXPECT_THROW(crossfade_pair(tail, Block::zeros(1, 3), "linear"), std::invalid_argument);
}

// One loop and the longest crossfade it allows, in frames.
struct LimitCase {
    int64_t loop_start, loop_end;
    bool wrap;
    int64_t limit;
};

class CrossfadeLimit : public ::testing::TestWithParam<LimitCase> {};

// The limit must not move with the total frame count, so each case runs with none, 5000 and 2^30
// frames. Without wrap, the frames before the loop start also cap it: a loop from 100 to 2000
// gives min(950, 100) = 100, and 950 with wrap. Half of an odd length rounds down, 2001 to 1000; a
// reversed loop or a negative start without wrap gives 0.
TEST_P(CrossfadeLimit, IsHalfTheLoopAndNoMoreThanThePreRoll) {
    const LimitCase& c = GetParam();
    for (int64_t frames : {0, 5000, 1 << 30}) EXPECT_EQ(crossfade_limit(c.loop_start, c.loop_end, frames, c.wrap), c.limit);
}

INSTANTIATE_TEST_SUITE_P(Cases, CrossfadeLimit,
                         ::testing::Values(LimitCase{1000, 2000, true, 500}, LimitCase{1000, 2000, false, 500},
                                           LimitCase{100, 2000, false, 100}, LimitCase{100, 2000, true, 950},
                                           LimitCase{0, 2000, false, 0}, LimitCase{0, 2001, true, 1000},
                                           LimitCase{2000, 1000, true, 0}, LimitCase{2000, 1000, false, 0},
                                           LimitCase{-50, 1000, false, 0}));
