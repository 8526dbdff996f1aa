/*
 * Checks the bracket filter, a high-pass and a low-pass each built from up to BRACKET_POLES_MAX
 * equal one-pole stages. bracket_clamps brings the two corners into range, tpt_one_pole_g turns a
 * corner into a coefficient, and bracket_block runs the stages with one state vector per side that
 * the caller keeps between calls. eq_response_db gives the same filter in decibels, and one test
 * measures a sine to tie the two together. The others compare chunked, fused and 32-bit runs with
 * plain ones for exact equality.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <utility>
#include <vector>

#include "common/block.h"
#include "common/core_constants.h"
#include "helpers_dsp/eq_response.h"
#include "helpers_dsp/filter_kernels.h"
#include "test_plan_signal_support.h"

using namespace pellisar;

namespace {

Block filter_noise(int64_t channels, int64_t frames, unsigned seed = 11) {
    return test::noise_block(static_cast<int>(channels), frames, seed, 1.0f);
}

// Corners as asked for, the sample rate, and the corners expected after clamping.
struct ClampCase {
    double hp, lp, rate, want_hp, want_lp;
};

class BracketClamps : public ::testing::TestWithParam<ClampCase> {};

}  // namespace

TEST_P(BracketClamps, CornersStayInRange) {
    const auto c = GetParam();
    const auto [hp, lp] = bracket_clamps(c.hp, c.lp, c.rate);
    EXPECT_DOUBLE_EQ(hp, c.want_hp);
    EXPECT_DOUBLE_EQ(lp, c.want_lp);
}

// Corners are held between 20 Hz and 0.35 of the rate: 16800 at 48000 and 15435 at 44100. The
// low-pass corner is then never below the high-pass one, so 1000 and 400 become 1000 and 1000.
INSTANTIATE_TEST_SUITE_P(Cases, BracketClamps,
                         ::testing::Values(ClampCase{10, 15, 48000, 20, 20}, ClampCase{500, 20000, 48000, 500, 16800},
                                           ClampCase{20, 20000, 44100, 20, 15435},
                                           ClampCase{20000, 100, 44100, 15435, 15435},
                                           ClampCase{1000, 400, 48000, 1000, 1000}));

TEST(BracketResponse, OneStageIsThreeDecibelsDownAtItsCorner) {
    const double rate = 48000;
    const std::vector<double> f = {1000.0};
    for (int n = 1; n <= 8; ++n) {
        // At its corner a stage passes half the power, 10 · log10(0.5) = −3.0103 dB, and stages
        // add up, so eight give about −24.08. No gains are passed, which keeps the bands flat, and
        // a stage count of 0 switches the other side off.
        EXPECT_NEAR(eq_response_db(f, rate, 3, {}, 1000, n, 16800, 0)[0], -3.0103 * n, 1e-3 * n);
        EXPECT_NEAR(eq_response_db(f, rate, 3, {}, 20, 0, 1000, n)[0], -3.0103 * n, 1e-3 * n);
    }
}

TEST(BracketResponse, EachStageAddsSixDecibelsPerOctave) {
    // The high rate keeps 12000 Hz far below half of it, where the low-pass falls to zero and its
    // slope is no longer 6 dB per octave.
    const double rate = 192000;
    const std::vector<double> low = {20.0, 40.0}, high = {6000.0, 12000.0};
    for (int n : {1, 2, 4}) {
        const auto hp = eq_response_db(low, rate, 3, {}, 2000, n, 20000, 0);    // far below its corner
        const auto lp = eq_response_db(high, rate, 3, {}, 20, 0, 300, n);      // far above its corner
        EXPECT_NEAR(hp[1] - hp[0], 6.02 * n, 0.05 * n);
        EXPECT_NEAR(lp[0] - lp[1], 6.02 * n, 0.1 * n);
    }
}

TEST(BracketResponse, DcNyquistAndEmptySides) {
    const double rate = 48000;
    const std::vector<double> f = {0.0, 100.0, 1000.0, 10000.0, 24000.0};
    const auto hp = eq_response_db(f, rate, 3, {}, 200, 2, 20000, 0);
    // A high-pass blocks DC completely, which would be minus infinity in decibels; the response
    // stops at −240 instead.
    EXPECT_EQ(hp[0], -240.0);
    EXPECT_NEAR(hp[4], 0.0, 1e-9);
    const auto lp_only = eq_response_db(f, rate, 3, {}, 200, 0, 5000, 3);
    const auto lp_alone = eq_response_db(f, rate, 3, {}, 20, 0, 5000, 3);
    // With no stages on the high-pass side its corner has no effect, so 200 and 20 give identical
    // results.
    EXPECT_EQ(lp_only, lp_alone);
    EXPECT_NEAR(lp_only[0], 0.0, 1e-12);
    // 24000 Hz is half the rate, where the low-pass has its zero.
    EXPECT_EQ(lp_only[4], -240.0);
    for (double v : eq_response_db(f, rate, 3, {}, 200, 0, 5000, 0)) EXPECT_EQ(v, 0.0);
}

TEST(BracketKernel, SteadySineFollowsTheResponse) {
    const double rate = 48000, freq = 300;
    const auto [hp, lp] = bracket_clamps(250, 4000, rate);
    const double g_hp = tpt_one_pole_g(hp, rate), g_lp = tpt_one_pole_g(lp, rate);
    Block in(1, 48000);
    for (int64_t f = 0; f < in.frames(); ++f)
        in.at(0, f) = static_cast<float>(std::sin(2.0 * std::numbers::pi * freq * static_cast<double>(f) / rate));
    std::vector<double> hs, ls;
    const BlockD out = bracket_block(in.view(), g_hp, 3, g_lp, 2, hs, ls);
    double peak = 0.0;
    // Half a second is skipped to let the filter settle. A period is 160 samples, so the crest is
    // at most half a sample away from one, which costs under 0.002 dB of the 0.01 allowed.
    for (int64_t f = 24000; f < out.frames(); ++f) peak = std::max(peak, std::abs(out.at(0, f)));
    const double want = eq_response_db(std::vector<double>{freq}, rate, 3, {}, 250, 3, 4000, 2)[0];
    EXPECT_NEAR(20.0 * std::log10(peak), want, 0.01);
}

class BracketChunks : public ::testing::TestWithParam<int> {};

TEST_P(BracketChunks, ChunkedRunEqualsWholeRun) {
    const double rate = 44100;
    const double g_hp = tpt_one_pole_g(80, rate), g_lp = tpt_one_pole_g(9000, rate);
    const Block in = filter_noise(2, 2500);
    std::vector<double> hs1, ls1, hs2, ls2;
    const BlockD whole = bracket_block(in.view(), g_hp, 4, g_lp, 8, hs1, ls1);
    const int step = GetParam();
    for (int64_t start = 0; start < in.frames(); start += step) {
        // Both state vectors have to follow the chunks; starting either one afresh would put a
        // transient at every border.
        const BlockD part = bracket_block(in.view().sub(start, step), g_hp, 4, g_lp, 8, hs2, ls2);
        for (int64_t c = 0; c < 2; ++c)
            for (int64_t f = 0; f < part.frames(); ++f) ASSERT_EQ(part.at(c, f), whole.at(c, start + f));
    }
    EXPECT_EQ(hs1, hs2);
    EXPECT_EQ(ls1, ls2);
    // Room for the largest stage count is kept per channel, although only four high-pass stages
    // ran.
    EXPECT_EQ(hs1.size(), static_cast<size_t>(2 * BRACKET_POLES_MAX));
}

INSTANTIATE_TEST_SUITE_P(Steps, BracketChunks, ::testing::Values(1, 5, 128, 1024, 2500, 4096));

namespace {

// The plain reference: one stage at a time over one row, y = b0·x + s; s ← b1·x − a1·y.
void one_stage_at_a_time(std::vector<double>& row, double b0, double b1, double a1, int stages) {
    for (int k = 0; k < stages; ++k) {
        double s = 0.0;
        for (double& v : row) {
            // y needs the state from the previous sample, and the new state needs both the old
            // input and y, so v may only be overwritten last. The whole row then feeds the next
            // stage.
            const double y = b0 * v + s;
            s = b1 * v - a1 * y;
            v = y;
        }
    }
}

}  // namespace

// The fused cascade (channels in pairs, both sides' stages in one or two passes) against
// the stages run one at a time per row; the 32-bit variant rounds that result once.
TEST(BracketKernel, FusedStagesEqualOneStageAtATime) {
    const double rate = 48000;
    const double g_hp = tpt_one_pole_g(120, rate), g_lp = tpt_one_pole_g(7000, rate);
    // Covers a side with no stages, uneven sides, both sides full and a single stage on each.
    const std::vector<std::pair<int, int>> stage_counts = {{2, 0}, {0, 7}, {3, 5}, {8, 8}, {1, 1}};
    for (const int64_t channels : {1, 2, 3}) {
        const Block in = filter_noise(channels, 1700, static_cast<unsigned>(channels));
        for (const auto& [hp_stages, lp_stages] : stage_counts) {
            Block expected(channels, in.frames());
            for (int64_t c = 0; c < channels; ++c) {
                std::vector<double> row(in.row(c), in.row(c) + in.frames());
                // For the high-pass b0 + b1 = 0, so DC is removed. For the low-pass the DC gain is
                // 2g / (1 + 2g − 1) = 1. The high-pass runs first, as another order would round
                // differently.
                one_stage_at_a_time(row, 1.0 - g_hp, -(1.0 - g_hp), 2.0 * g_hp - 1.0, hp_stages);
                one_stage_at_a_time(row, g_lp, g_lp, 2.0 * g_lp - 1.0, lp_stages);
                for (int64_t f = 0; f < in.frames(); ++f) expected.at(c, f) = static_cast<float>(row[f]);
            }
            std::vector<double> hs, ls, hs32, ls32;
            const BlockD wide = bracket_block(in.view(), g_hp, hp_stages, g_lp, lp_stages, hs, ls);
            Block out(channels, in.frames());
            // Chunks of 600, 600 and 500 frames, against the single call above.
            for (int64_t pos = 0; pos < in.frames(); pos += 600)
                bracket_block_into(in.view().sub(pos, 600), out.view().sub(pos, 600), g_hp, hp_stages, g_lp,
                                   lp_stages, hs32, ls32);
            for (int64_t c = 0; c < channels; ++c)
                for (int64_t f = 0; f < in.frames(); ++f) {
                    ASSERT_EQ(static_cast<float>(wide.at(c, f)), expected.at(c, f)) << channels << " " << f;
                    ASSERT_EQ(out.at(c, f), expected.at(c, f)) << channels << " " << hp_stages << " " << f;
                }
            // The 32-bit route rounds only its output. Its state stays in 64-bit, so it ends equal
            // to that of the wide run.
            EXPECT_EQ(hs32, hs);
            EXPECT_EQ(ls32, ls);
        }
    }
}

TEST(BracketKernel, StageCountsAreClampedToTheState) {
    const double rate = 48000;
    const double g_hp = tpt_one_pole_g(100, rate), g_lp = tpt_one_pole_g(5000, rate);
    const Block in = filter_noise(3, 700);
    // One pair starts empty and the other as zeros of full size; both must mean a filter at rest.
    std::vector<double> hs1, ls1, hs2(3 * BRACKET_POLES_MAX, 0.0), ls2(3 * BRACKET_POLES_MAX, 0.0);
    const BlockD eight = bracket_block(in.view(), g_hp, BRACKET_POLES_MAX, g_lp, BRACKET_POLES_MAX, hs1, ls1);
    // Counts above the maximum run as the maximum. Without that clamp 1000 stages would index past
    // the state.
    const BlockD many = bracket_block(in.view(), g_hp, 1000, g_lp, 99, hs2, ls2);
    EXPECT_EQ(hs2.size(), static_cast<size_t>(3 * BRACKET_POLES_MAX));
    for (int64_t c = 0; c < 3; ++c)
        for (int64_t f = 0; f < 700; ++f) ASSERT_EQ(many.at(c, f), eight.at(c, f));
    std::vector<double> hs3, ls3;
    // A negative count runs as none, and with no stages on either side the samples come through
    // unchanged, merely widened to 64-bit.
    const BlockD none = bracket_block(in.view(), g_hp, -4, g_lp, 0, hs3, ls3);
    for (int64_t f = 0; f < 700; ++f) ASSERT_EQ(none.at(1, f), static_cast<double>(in.at(1, f)));
}

TEST(BracketKernel, ZeroFramesAndWildCoefficientsAreSafe) {
    // One value is the wrong size for two channels. With no frames to filter the vector must not
    // even be resized.
    std::vector<double> hs = {1.0}, ls;
    const Block empty(2, 0);
    EXPECT_EQ(bracket_block(empty.view(), 0.3, 2, 0.3, 2, hs, ls).frames(), 0);
    EXPECT_EQ(hs, std::vector<double>{1.0});
    const Block in = filter_noise(1, 5000);
    // Coefficients below, at and above the ends of 0 to 1, and NaN. Only finite output is asked
    // for, not particular values, and each one starts with fresh state so that none inherits from
    // the one before.
    for (double g : {-5.0, 0.0, 1.0, 7.0, std::nan("")}) {
        std::vector<double> a, b;
        const BlockD out = bracket_block(in.view(), g, 8, g, 8, a, b);
        for (int64_t f = 0; f < out.frames(); ++f) ASSERT_TRUE(std::isfinite(out.at(0, f))) << g;
    }
}
