/*
 * Checks the dynamics gain computers against closed-form values: compressor, limiter, gate and
 * transient shaper, with the level, knee and ceiling helpers they are used with. A gain computer
 * takes a block and returns one linear gain per frame, shared by the channels, while its detectors
 * and envelopes live in a DynamicsState that the caller passes in. Feeding consecutive blocks with
 * the same state continues the run, so independent runs here start from a fresh state. The chunk
 * tests near the end rely on this and demand bit-identical gains however the input is cut.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "common/block.h"
#include "common/core_constants.h"
#include "helpers_dsp/decibels.h"
#include "helpers_dsp/dynamics.h"
#include "test_plan_fixtures.h"

using namespace pellisar;

namespace {

using test::constant_block;

// At this rate one millisecond is 48 frames, which gives the frame numbers used below: 240 for 5
// ms and 480 for 10 ms.
constexpr double DYNAMICS_RATE = 48000.0;

// Noise whose level steps between loud and quiet stretches, so every detector moves.
Block bursty_noise(int64_t channels, int64_t frames, unsigned seed = 9) {
    // The fixed default seed makes the noise repeatable, so two calls with the same arguments give
    // the same block.
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    Block b(channels, frames);
    for (int64_t f = 0; f < frames; ++f) {
        // Stretches of 700 frames cycle through peaks of 0.9, 0.05 and 0.001, about −1, −26 and
        // −60 dB, so thresholds in between are crossed in both directions.
        const float level = (f / 700) % 3 == 0 ? 0.9f : ((f / 700) % 3 == 1 ? 0.05f : 0.001f);
        for (int64_t c = 0; c < channels; ++c) b.at(c, f) = level * dist(gen);
    }
    return b;
}

}  // namespace

TEST(DynamicsShared, CoefficientsAndLevels) {
    // The coefficient is 1 − e^(−1/n) for a time of n frames: 10 ms is 480 frames, and 1 −
    // e^(−1/480) is 0.0020812.
    EXPECT_NEAR(ms_coef(10, DYNAMICS_RATE), 0.0020812, 1e-7);
    EXPECT_NEAR(ms_coef(1, DYNAMICS_RATE), 0.0206178, 1e-7);
    EXPECT_NEAR(ms_coef(15, DYNAMICS_RATE), 0.0013879, 1e-7);
    // Zero has no logarithm; the floor turns it into −100 dB, the level that silence has in the
    // compressor and limiter tests.
    EXPECT_DOUBLE_EQ(floored_lin_to_db(0.0, DYN_DB_FLOOR_LIN), -100.0);
    EXPECT_DOUBLE_EQ(floored_lin_to_db(1.0, DYN_DB_FLOOR_LIN), 0.0);
}

// With a 6 dB knee the curve is 0 up to −3 and the plain overshoot from +3 on. In between, (over +
// 3)² / 12 joins them: 0 at −3, 9 / 12 = 0.75 at 0 and 36 / 12 = 3 at +3.
TEST(DynamicsShared, KneeMeetsBothLinesExactly) {
    EXPECT_EQ(knee_over_db(-3.0, 6.0), 0.0);
    EXPECT_EQ(knee_over_db(-10.0, 6.0), 0.0);
    EXPECT_DOUBLE_EQ(knee_over_db(3.0, 6.0), 3.0);
    EXPECT_DOUBLE_EQ(knee_over_db(8.0, 6.0), 8.0);
    EXPECT_DOUBLE_EQ(knee_over_db(0.0, 6.0), 0.75);
}

TEST(Compressor, StaticCurveAboveThreshold) {
    // A long constant level: the detectors settle, and the reduction is (level − thr)·(1 − 1/ratio).
    for (bool rms : {true, false}) {
        DynamicsState st;
        const Block in = constant_block(2, 48000, 0.5f);
        const auto g = compressor_gain(in.view(), DYNAMICS_RATE, st, -20.0, 4.0, 1.0, 50.0, rms);
        // 0.5 is −6.02 dB, 13.98 dB over the threshold and well past the knee. Ratio 4 takes away
        // three quarters of that, about 10.48 dB. RMS and peak agree because the input is
        // constant.
        const double over = floored_lin_to_db(0.5, DYN_DB_FLOOR_LIN) + 20.0;
        EXPECT_NEAR(-20.0 * std::log10(g.back()), over * 0.75, 1e-3) << rms;
        EXPECT_NEAR(*st.gr_peak_db, over * 0.75, 1e-3);
        EXPECT_EQ(*st.gr_frames, 48000);
    }
}

TEST(Compressor, AttackTimeConstant) {
    // From rest, the reduction envelope covers 1 − e^−1 of a step target in one attack time,
    // once the peak detector has jumped to the step.
    DynamicsState st;
    const Block in = constant_block(1, 4800, 1.0f);
    const auto g = compressor_gain(in.view(), DYNAMICS_RATE, st, -30.0, 1000.0, 10.0, 100.0, false);
    // Full scale is 30 dB over the threshold, and the ratio of 1000 leaves nearly all of it as
    // reduction: 29.97 dB.
    const double target = 30.0 * (1.0 - 1.0 / 1000.0);
    // Index 479 is the 480th frame, exactly one 10 ms attack time after the start.
    const double after = -20.0 * std::log10(g[479]);
    EXPECT_NEAR(after / target, 1.0 - std::exp(-1.0), 2e-3);
}

TEST(Compressor, UnityRatioAndSilenceReduceNothing) {
    const Block loud = constant_block(1, 1000, 0.9f);
    DynamicsState st;
    for (double v : compressor_gain(loud.view(), DYNAMICS_RATE, st, -40.0, 1.0, 5, 50, true)) EXPECT_EQ(v, 1.0);
    DynamicsState st2;
    // A ratio below 1 acts like 1: it must not turn the compressor into an expander.
    for (double v : compressor_gain(loud.view(), DYNAMICS_RATE, st2, -40.0, 0.5, 5, 50, false)) EXPECT_EQ(v, 1.0);
    const Block silence = constant_block(2, 1000, 0.0f);
    DynamicsState st3;
    // Silence reads as −100 dB, 3 dB under this threshold and so just at the foot of a 6 dB knee,
    // where the reduction is still exactly zero. At −98 the same silence lies inside the knee and
    // is turned down slightly.
    for (double v : compressor_gain(silence.view(), DYNAMICS_RATE, st3, -97.0, 10.0, 5, 50, true)) EXPECT_EQ(v, 1.0);
    DynamicsState st4;
    EXPECT_LT(compressor_gain(silence.view(), DYNAMICS_RATE, st4, -98.0, 10.0, 5, 50, true).back(), 1.0);
}

TEST(Limiter, OutputNeverExceedsTheThreshold) {
    const Block in = bursty_noise(2, 6000);
    DynamicsState st;
    const auto g = limiter_gain(in.view(), DYNAMICS_RATE, st, -6.0, 50.0);
    const double limit = std::pow(10.0, -6.0 / 20.0);
    // One gain serves both channels, so it has to hold down the louder one in every frame. There
    // is no settling time to allow for: the bound applies from frame 0, with 1e-12 for rounding.
    for (int64_t f = 0; f < in.frames(); ++f)
        for (int64_t c = 0; c < 2; ++c) ASSERT_LE(std::abs(in.at(c, f) * g[f]), limit + 1e-12);
    EXPECT_GT(*st.gr_peak_db, 0.0);
    const Block silence = constant_block(1, 100, 0.0f);
    DynamicsState st2;
    // Silence sits exactly on the −100 dB threshold here, which is not over it, so the gain stays
    // at 1.
    for (double v : limiter_gain(silence.view(), DYNAMICS_RATE, st2, -100.0, 50.0)) EXPECT_EQ(v, 1.0);
}

TEST(Limiter, ReleaseTimeConstant) {
    Block in = constant_block(1, 9600, 0.0f);
    in.at(0, 0) = 1.0f;  // 20 dB above a −20 dB threshold, then silence (−100 dB: target 0)
    DynamicsState st;
    const auto g = limiter_gain(in.view(), DYNAMICS_RATE, st, -20.0, 10.0);
    // The limiter has no attack time: the full 20 dB must be there on the very frame of the peak.
    EXPECT_NEAR(-20.0 * std::log10(g[0]), 20.0, 1e-9);
    // 480 frames is one release time, so 1/e of the 20 dB, about 7.4 dB, is left.
    EXPECT_NEAR(-20.0 * std::log10(g[480]) / 20.0, std::exp(-1.0), 2e-3);
}

TEST(SoftCeiling, CurveAndLimiterBound) {
    // c is the ceiling as a linear value and a the knee where bending starts. Samples up to a pass
    // unchanged; from 2c − a on, the output stays at c.
    const double c = std::pow(10.0, -0.1 / 20.0), a = LIM_CLIP_KNEE * c;
    EXPECT_EQ(soft_ceiling(0.5, c, a), 0.5);
    EXPECT_EQ(soft_ceiling(-a, c, a), -a);
    EXPECT_EQ(soft_ceiling(2 * c - a, c, a), c);
    EXPECT_EQ(soft_ceiling(-5.0, c, a), -c);
    double prev = 0.0;
    // Walks the bent part in small steps: the output must not fall as the input rises, nor pass
    // the ceiling.
    for (double m = a; m < 2 * c - a; m += 0.001) {
        const double y = soft_ceiling(m, c, a);
        EXPECT_LE(y, c);
        EXPECT_GE(y, prev);
        prev = y;
    }
    // Limiter at −6 dB with a −0.1 dB ceiling: its output (at most 0.501) is below the knee.
    std::vector<double> xs = {0.501, -0.3, 0.0};
    soft_ceiling(xs, c, a);
    EXPECT_EQ(xs, (std::vector<double>{0.501, -0.3, 0.0}));
}

TEST(Gate, StartsOpenWhenTheFirstFiveMillisecondsCrossTheThreshold) {
    Block in = constant_block(1, 1000, 0.0f);
    // Frame 239 is the last one in the 5 ms window and frame 240 the first outside it. The peak
    // opens the gate from frame 0 on, although that frame itself is silent.
    in.at(0, 239) = 0.5f;  // inside the first 240 frames
    DynamicsState st;
    const auto g = gate_gain(in.view(), DYNAMICS_RATE, st, -20.0, -60.0, 1.0, 10.0, 50.0);
    EXPECT_EQ(g[0], 1.0);
    Block late = constant_block(1, 1000, 0.0f);
    late.at(0, 240) = 0.5f;
    DynamicsState st2;
    const auto g2 = gate_gain(late.view(), DYNAMICS_RATE, st2, -20.0, -60.0, 1.0, 10.0, 50.0);
    // A gate that starts closed is at its −60 dB floor, a gain of 0.001, from the first frame; it
    // does not fade down from 1.
    EXPECT_NEAR(g2[0], 0.001, 1e-12);
    EXPECT_GT(*st2.gr_peak_db, 59.0);
}

TEST(Gate, HysteresisKeepsTheGateWhereItIs) {
    // −22 dB sits between the close level (−24) and the threshold (−20).
    const float hover = static_cast<float>(std::pow(10.0, -22.0 / 20.0));
    Block open_start = constant_block(1, 20000, hover);
    open_start.at(0, 0) = 0.5f;
    DynamicsState st;
    // The hold is 0, so staying open for 20000 frames is the work of the lower close level, not of
    // the hold timer.
    const auto g = gate_gain(open_start.view(), DYNAMICS_RATE, st, -20.0, -60.0, 1.0, 0.0, 5.0);
    EXPECT_EQ(g.back(), 1.0);
    EXPECT_TRUE(*st.gate_open);
    // The same hovering level without the loud first frame never reaches −20 dB, so the gate stays
    // shut: the outcome depends on the earlier state.
    const Block closed_start = constant_block(1, 20000, hover);
    DynamicsState st2;
    const auto g2 = gate_gain(closed_start.view(), DYNAMICS_RATE, st2, -20.0, -60.0, 1.0, 0.0, 5.0);
    EXPECT_NEAR(g2.back(), 0.001, 1e-12);
    EXPECT_FALSE(*st2.gate_open);
}

TEST(Gate, HoldCountsSamples) {
    for (double hold_ms : {10.0, 0.0}) {
        Block in = constant_block(1, 2000, 0.0f);
        in.at(0, 0) = 0.5f;
        DynamicsState first;
        // A block of one loud frame opens the gate and starts the hold count; the silent frames
        // that follow are fed from a copy of this state.
        gate_gain(in.view().sub(0, 1), DYNAMICS_RATE, first, -20.0, -60.0, 0.1, hold_ms, 1.0);
        // Feed silence frame by frame and find the frame at which the gate closes.
        DynamicsState st = first;
        int closed_at = -1;
        for (int n = 1; n <= 1000 && closed_at < 0; ++n) {
            gate_gain(in.view().sub(n, 1), DYNAMICS_RATE, st, -20.0, -60.0, 0.1, hold_ms, 1.0);
            if (!*st.gate_open) closed_at = n;
        }
        // 10 ms holds the gate through silent frames 1 to 480, so it closes on 481; without a hold
        // the first silent frame closes it.
        EXPECT_EQ(closed_at, hold_ms > 0 ? 481 : 1) << hold_ms;
    }
}

TEST(Transient, FlatSettingsGiveUnityAndRisesTakeTheAttackGain) {
    const Block in = bursty_noise(2, 3000);
    DynamicsState st;
    // Zero settings must give exactly 1.0 even on moving input, so the test compares without a
    // tolerance.
    for (double v : transient_gain(in.view(), DYNAMICS_RATE, st, 0.0, 0.0)) EXPECT_EQ(v, 1.0);
    // A burst: the fast envelope leads on the rise (attack side) and falls first on the
    // decay (sustain side); the gain never goes past the full setting.
    Block burst = constant_block(1, 4000, 0.0f);
    for (int64_t f = 200; f < 2000; ++f) burst.at(0, f) = 0.5f;
    DynamicsState st2;
    // Attack +6 dB and sustain −6 dB bound the gain between about 0.501 and 1.995.
    const auto g = transient_gain(burst.view(), DYNAMICS_RATE, st2, 6.0, -6.0);
    const double full = std::pow(10.0, 6.0 / 20.0);
    EXPECT_EQ(g[0], 1.0);
    for (int64_t f = 200; f < 260; ++f) {
        EXPECT_GT(g[f], 1.0) << f;
        EXPECT_LE(g[f], full) << f;
    }
    // Starts 10 frames after the burst ends at 2000, giving the fast envelope time to drop below
    // the slow one.
    for (int64_t f = 2010; f < 2100; ++f) {
        EXPECT_LT(g[f], 1.0) << f;
        EXPECT_GE(g[f], 1.0 / full) << f;
    }
}

TEST(Transient, EnvelopesMeasureTheRiseAgainstTheRecentLevel) {
    const Block in = constant_block(1, 48000, 0.5f);
    DynamicsState st;
    const auto [delta, level] = transient_envelopes(in.view(), DYNAMICS_RATE, st);
    ASSERT_EQ(delta.size(), 48000u);
    // Early on the fast envelope is more than 10 dB ahead of the slow one; on a steady level both
    // settle and the difference goes to zero.
    EXPECT_GT(delta[10], 10.0);
    EXPECT_NEAR(delta.back(), 0.0, 1e-6);
    // The envelopes follow power, so 0.5 is squared to 0.25 and converted with a factor of 10,
    // giving −6.02 dB.
    EXPECT_NEAR(level.back(), 10.0 * std::log10(0.25), 1e-6);
    const Block silence = constant_block(1, 10, 0.0f);
    DynamicsState st2;
    const auto [d2, l2] = transient_envelopes(silence.view(), DYNAMICS_RATE, st2);
    EXPECT_EQ(d2[0], 0.0);
    // The floor here is −140 dB, lower than the −100 dB of the compressor and limiter. Both
    // envelopes rest on it, so their difference is 0.
    EXPECT_DOUBLE_EQ(l2[0], -140.0);
}

TEST(Transient, SensitivityThresholds) {
    EXPECT_DOUBLE_EQ(attack_threshold_db(100), 0.5);
    EXPECT_DOUBLE_EQ(attack_threshold_db(75), 3.5);
    // The values lie on 12.5 − 0.12 · sensitivity: 12.38 at 1, 3.5 at 75 and 0.5 at 100. Zero is
    // raised to 1.
    EXPECT_NEAR(attack_threshold_db(1), 12.38, 1e-12);
    EXPECT_DOUBLE_EQ(attack_threshold_db(0), attack_threshold_db(1));
    // The threshold lies 60 · (1 − sensitivity / 100) + 6 below the reference: 60 · 0.2 + 6 = 18
    // at 80. Sensitivity 0 is raised to 0.1, hence the factor 0.999, and 150 is lowered to 100,
    // leaving 6 below −3.
    EXPECT_NEAR(release_threshold_db(80, 0.0), -18.0, 1e-12);
    EXPECT_NEAR(release_threshold_db(0, -3.0), -3.0 - (60.0 * 0.999 + 6.0), 1e-12);
    EXPECT_DOUBLE_EQ(release_threshold_db(150, -3.0), -9.0);
}

TEST(Dynamics, ZeroFramesLeaveTheStateAlone) {
    const Block empty(2, 0);
    DynamicsState st;
    EXPECT_TRUE(compressor_gain(empty.view(), DYNAMICS_RATE, st, -20, 4, 5, 50, true).empty());
    EXPECT_TRUE(limiter_gain(empty.view(), DYNAMICS_RATE, st, -20, 50).empty());
    EXPECT_TRUE(gate_gain(empty.view(), DYNAMICS_RATE, st, -20, -60, 1, 10, 50).empty());
    EXPECT_TRUE(transient_gain(empty.view(), DYNAMICS_RATE, st, 3, -3).empty());
    const auto [d, l] = transient_envelopes(empty.view(), DYNAMICS_RATE, st);
    EXPECT_TRUE(d.empty() && l.empty());
    // These fields are optional, and unset means no frame has been seen yet. An empty block must
    // leave them unset, or the gate would take its starting position from no audio.
    EXPECT_FALSE(st.rms || st.env || st.gate_gain || st.t_fast || st.gr_frames);
}

namespace {

using GainComputer = std::function<std::vector<double>(ConstBlockView, DynamicsState&)>;

// Wraps a computer with its settings bound, leaving just the block and the state to vary between
// runs.
struct ChunkCase {
    const char* name;
    GainComputer run;
};

const std::vector<ChunkCase>& chunk_cases() {
    static const std::vector<ChunkCase> cases = {
        {"compressor_rms", [](ConstBlockView b, DynamicsState& s) { return compressor_gain(b, DYNAMICS_RATE, s, -24, 3, 2, 40, true); }},
        {"compressor_peak", [](ConstBlockView b, DynamicsState& s) { return compressor_gain(b, DYNAMICS_RATE, s, -18, 8, 0.05, 0.5, false); }},
        {"limiter", [](ConstBlockView b, DynamicsState& s) { return limiter_gain(b, DYNAMICS_RATE, s, -10, 30); }},
        {"gate", [](ConstBlockView b, DynamicsState& s) { return gate_gain(b, DYNAMICS_RATE, s, -30, -50, 0.5, 2.3, 20); }},
        {"transient", [](ConstBlockView b, DynamicsState& s) { return transient_gain(b, DYNAMICS_RATE, s, 5, -4); }},
        {"envelopes", [](ConstBlockView b, DynamicsState& s) {
             auto [d, l] = transient_envelopes(b, DYNAMICS_RATE, s);
             // Joins both envelopes into one vector, differences first and levels after, to fit
             // the single return type.
             d.insert(d.end(), l.begin(), l.end());
             return d;
         }},
    };
    return cases;
}

class DynamicsChunks : public ::testing::TestWithParam<int> {};

}  // namespace

TEST_P(DynamicsChunks, ChunkedRunEqualsWholeRun) {
    Block in = bursty_noise(2, 5000);
    // The gate seeds on the first block it sees; a loud first frame seeds every chunking alike.
    in.at(0, 0) = 0.9f;
    // The last block may ask for more frames than remain, as with step 17 or 8192; the view then
    // ends with the input, which the size check below confirms.
    const int step = GetParam();
    for (const auto& kase : chunk_cases()) {
        DynamicsState whole_state;
        const auto whole = kase.run(in.view(), whole_state);
        DynamicsState st;
        std::vector<double> chunked;
        std::vector<double> tail;
        for (int64_t start = 0; start < in.frames(); start += step) {
            auto part = kase.run(in.view().sub(start, step), st);
            // Each block's result is differences then levels. The levels are gathered apart and
            // added after the loop, matching the layout of the whole run.
            if (std::string(kase.name) == "envelopes") {
                const size_t half = part.size() / 2;
                tail.insert(tail.end(), part.begin() + static_cast<long>(half), part.end());
                part.resize(half);
            }
            chunked.insert(chunked.end(), part.begin(), part.end());
        }
        chunked.insert(chunked.end(), tail.begin(), tail.end());
        ASSERT_EQ(chunked.size(), whole.size()) << kase.name;
        for (size_t i = 0; i < whole.size(); ++i) ASSERT_EQ(chunked[i], whole[i]) << kase.name << " " << i;
        // Equal gains alone could hide a state that drifts later, so what is carried into the next
        // block is compared too.
        EXPECT_EQ(st.env, whole_state.env) << kase.name;
        EXPECT_EQ(st.gate_gain, whole_state.gate_gain) << kase.name;
        EXPECT_EQ(st.gr_frames, whole_state.gr_frames) << kase.name;
        EXPECT_EQ(st.gr_peak_db, whole_state.gr_peak_db) << kase.name;
    }
}

// The steps include single frames, both sides of the gate's 240-frame opening window, the exact
// input length and one block longer than it.
INSTANTIATE_TEST_SUITE_P(Steps, DynamicsChunks, ::testing::Values(1, 17, 240, 241, 1024, 5000, 8192));

// A release through a long silence would go on in subnormal numbers, many times slower:
// they are taken as zero inside the computers (the same in every chunking), and the
// caller's own arithmetic keeps its subnormals afterwards.
TEST(Dynamics, LongSilenceStaysOutOfSubnormalsWithoutTouchingTheCallersArithmetic) {
    // With a 1 ms release the envelope shrinks by e every 48 frames and would reach the subnormal
    // range after roughly 34000 frames, well inside the 50000 silent ones.
    constexpr int64_t LOUD = 1000;
    Block in = Block::zeros(2, LOUD + 50000);
    const Block noise = bursty_noise(2, LOUD);
    for (int64_t f = 0; f < LOUD; ++f)
        for (int64_t c = 0; c < 2; ++c) in.at(c, f) = noise.at(c, f) / 0.9f;
    const std::vector<GainComputer> computers = {
        [](ConstBlockView b, DynamicsState& s) { return compressor_gain(b, DYNAMICS_RATE, s, -30, 4, 1, 1, false); },
        [](ConstBlockView b, DynamicsState& s) { return limiter_gain(b, DYNAMICS_RATE, s, -30, 1); },
    };
    for (const auto& run : computers) {
        DynamicsState whole_state;
        const auto whole = run(in.view(), whole_state);
        DynamicsState st;
        std::vector<double> chunked;
        for (int64_t start = 0; start < in.frames(); start += 997) {
            const auto part = run(in.view().sub(start, 997), st);
            chunked.insert(chunked.end(), part.begin(), part.end());
        }
        EXPECT_EQ(chunked, whole);
        EXPECT_EQ(st.env, whole_state.env);
        EXPECT_NE(std::fpclassify(*whole_state.env), FP_SUBNORMAL) << *whole_state.env;
        EXPECT_EQ(whole.back(), 1.0);

        // Volatile keeps the multiplication from being worked out at compile time, so it runs in
        // the floating-point mode the computer left behind; flushing still switched on would give
        // 0.
        volatile double smallest = std::numeric_limits<double>::denorm_min();
        EXPECT_GT(smallest * 1.0, 0.0);
    }
}
