/*
 * Checks level measurement and the gains derived from it: decibel conversion, peaks per frame and
 * per channel, channel sums, and peak normalization. Small literal blocks, whose results can be
 * worked out by hand, feed the measuring functions, and one test passes channel_peaks straight
 * into normalize_gains. Empty blocks, NaN samples and silent channels are pinned down as well,
 * since a gain computed from them must stay usable.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "common/core_constants.h"
#include "helpers_dsp/decibels.h"
#include "helpers_dsp/levels.h"
#include "helpers_dsp/normalize.h"

using namespace pellisar;

namespace {

// The first row sets the frame count, so no later row may be longer; shorter ones would leave
// frames unwritten.
Block levels_rows_block(const std::vector<std::vector<float>>& rows) {
    Block b(static_cast<int64_t>(rows.size()), rows.empty() ? 0 : static_cast<int64_t>(rows[0].size()));
    for (size_t c = 0; c < rows.size(); ++c)
        for (size_t f = 0; f < rows[c].size(); ++f) b.at(static_cast<int64_t>(c), static_cast<int64_t>(f)) = rows[c][f];
    return b;
}

}  // namespace

TEST(Decibels, ConvertBothWaysAndSilenceIsMinusInfinity) {
    EXPECT_NEAR(db_to_lin(-6.0), 0.501187, 1e-6);
    EXPECT_DOUBLE_EQ(db_to_lin(0.0), 1.0);
    EXPECT_NEAR(lin_to_db(0.5), -6.0206, 1e-4);
    // The sign is ignored, so a negative sample value converts like its magnitude.
    EXPECT_DOUBLE_EQ(lin_to_db(-0.5), lin_to_db(0.5));
    EXPECT_EQ(lin_to_db(0.0), -std::numeric_limits<double>::infinity());
    EXPECT_NEAR(lin_to_db(db_to_lin(-17.25)), -17.25, 1e-12);
}

TEST(Levels, PeaksAndSumsOfAStereoBlock) {
    const Block b = levels_rows_block({{0.5f, -0.2f}, {-0.7f, 0.1f}});
    // Frame peaks look across channels, max(|0.5|, |−0.7|) = 0.7 for frame 0, while channel peaks
    // look along time.
    EXPECT_EQ(frame_peaks(b), (std::vector<float>{0.7f, 0.2f}));
    EXPECT_EQ(channel_peaks(b), (std::vector<float>{0.5f, 0.7f}));
    // channel_means returns plain sums, not yet divided by the frame count: 0.5 − 0.2 = 0.3.
    // Callers that want a mean must divide.
    const std::vector<double> sums = channel_means(b);
    ASSERT_EQ(sums.size(), 2u);
    EXPECT_NEAR(sums[0], 0.3, 1e-7);
    EXPECT_NEAR(sums[1], -0.6, 1e-7);
}

TEST(Levels, EmptyBlocksGiveEmptyFramesAndZeroChannels) {
    const Block empty = Block::zeros(3, 0);
    // With no frames there is nothing to list per frame, but the per-channel results keep one zero
    // for each of the 3 channels, so indexing by channel stays valid.
    EXPECT_TRUE(frame_peaks(empty).empty());
    EXPECT_EQ(channel_peaks(empty), (std::vector<float>(3, 0.0f)));
    EXPECT_EQ(channel_means(empty), (std::vector<double>(3, 0.0)));
}

TEST(Levels, SubViewsMeasureOnlyTheirFrames) {
    const Block b = levels_rows_block({{0.9f, 0.1f, -0.3f, 0.8f}, {0.0f, -0.2f, 0.25f, 0.0f}});
    // The view covers frames 1 and 2 only; the louder 0.9 and 0.8 lie just outside and would
    // expose a wrong offset or length.
    const ConstBlockView middle = b.view().sub(1, 2);
    EXPECT_EQ(frame_peaks(middle), (std::vector<float>{0.2f, 0.3f}));
    EXPECT_EQ(channel_peaks(middle), (std::vector<float>{0.3f, 0.25f}));
}

TEST(Levels, SumsKeepASmallOffsetUnderALoudSignal) {
    // A ±0.5 square wave with an offset of 2^-20 (both exact in float): float
    // accumulation over a million frames would bury the offset in rounding error.
    const int64_t n = 1 << 20;
    const float offset = 0x1.0p-20f;
    Block b(1, n);
    // The frame count is even, so the ±0.5 parts cancel and the sum is 2^20 · 2^-20 = 1, which
    // gives back the offset once divided by n.
    for (int64_t f = 0; f < n; ++f) b.at(0, f) = (f % 2 == 0 ? 0.5f : -0.5f) + offset;
    const double mean = channel_means(b)[0] / static_cast<double>(n);
    EXPECT_NEAR(mean, offset, 1e-15);
}

TEST(Levels, NanSamplesDoNotBecomeThePeak) {
    const Block b = levels_rows_block({{0.25f, std::numeric_limits<float>::quiet_NaN(), -0.5f}});
    // The result has to come from the sample after the NaN: a maximum that lets NaN in would stay
    // NaN or lose the 0.5.
    EXPECT_EQ(channel_peaks(b), (std::vector<float>{0.5f}));
    EXPECT_EQ(frame_peaks(b)[2], 0.5f);
}

// One row of the normalization table. The gains hold one entry in joint mode and one per peak when
// per_channel is set.
struct NormalizeCase {
    std::vector<double> peaks;
    double target;
    std::string_view mode;
    bool per_channel;
    std::vector<double> gains;
};

class NormalizeGains : public ::testing::TestWithParam<NormalizeCase> {};

TEST_P(NormalizeGains, GivesTheExpectedGains) {
    const NormalizeCase& c = GetParam();
    const std::vector<double> gains = normalize_gains(c.peaks, c.target, c.mode, c.per_channel);
    // The sizes must match before the loop indexes both vectors.
    ASSERT_EQ(gains.size(), c.gains.size());
    for (size_t i = 0; i < gains.size(); ++i) EXPECT_DOUBLE_EQ(gains[i], c.gains[i]) << i;
}

TEST(NormalizeGainsFromPeaks, MeasuredFloatPeaksGiveTheSameGains) {
    const Block b = levels_rows_block({{0.5f, -0.1f}, {0.0f, 0.25f}});
    // Channel by channel, 1 / 0.5 = 2 and 1 / 0.25 = 4. The joint call below uses only the largest
    // peak, so the balance between channels is kept with a single gain of 2.
    EXPECT_EQ(normalize_gains(channel_peaks(b), 1.0, NORMALIZE_MODE_SET, true), (std::vector<double>{2.0, 4.0}));
    EXPECT_EQ(normalize_gains({0.5, 0.25}, 1.0, NORMALIZE_MODE_SET, false), (std::vector<double>{2.0}));
}

// The set mode scales up or down to the target, while the ceiling mode only lowers: peaks {2.0,
// 0.5} give {0.5, 1.0}. A zero or NaN peak yields a gain of 1 instead of a division by it. Without
// peaks the joint form still returns one neutral gain, but the per-channel form returns none. A
// mode string outside the two constants still gives a gain, 0.4 / 0.8 = 0.5.
INSTANTIATE_TEST_SUITE_P(
    Modes, NormalizeGains,
    ::testing::Values(NormalizeCase{{0.5, 0.25}, 1.0, NORMALIZE_MODE_SET, false, {2.0}},
                      NormalizeCase{{0.5, 0.25}, 1.0, NORMALIZE_MODE_SET, true, {2.0, 4.0}},
                      NormalizeCase{{0.5, 0.25}, 1.0, NORMALIZE_MODE_CEILING, false, {1.0}},
                      NormalizeCase{{0.5, 0.25}, 1.0, NORMALIZE_MODE_CEILING, true, {1.0, 1.0}},
                      NormalizeCase{{2.0}, 1.0, NORMALIZE_MODE_CEILING, false, {0.5}},
                      NormalizeCase{{2.0, 0.5}, 1.0, NORMALIZE_MODE_CEILING, true, {0.5, 1.0}},
                      NormalizeCase{{2.0}, 1.0, NORMALIZE_MODE_SET, false, {0.5}},
                      NormalizeCase{{0.0}, 1.0, NORMALIZE_MODE_SET, false, {1.0}},
                      NormalizeCase{{0.0, 0.5}, 1.0, NORMALIZE_MODE_SET, true, {1.0, 2.0}},
                      NormalizeCase{{0.0}, 1.0, NORMALIZE_MODE_CEILING, true, {1.0}},
                      NormalizeCase{{std::nan("")}, 1.0, NORMALIZE_MODE_SET, true, {1.0}},
                      NormalizeCase{{}, 1.0, NORMALIZE_MODE_SET, false, {1.0}},
                      NormalizeCase{{}, 1.0, NORMALIZE_MODE_SET, true, {}},
                      NormalizeCase{{0.5}, 0.5, "anything else", false, {1.0}},
                      NormalizeCase{{0.8}, 0.4, "anything else", false, {0.5}}));
