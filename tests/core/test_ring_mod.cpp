/*
 * Checks that ring modulation multiplies the input by a sine carrier whose position is kept in a
 * RingModState between calls. Cosine blocks with known spectra go in, and the tests look at the
 * sidebands, the first carrier samples and the seams between chunks. Chunks of one signal must
 * share one state, in order, to match a single call.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "helpers_dsp/fft.h"
#include "helpers_dsp/ring_mod.h"

namespace pellisar {
namespace {

constexpr double kRate = 8000.0;

Block ring_mod_tone(int64_t frames, double hz) {
    Block b(2, frames);
    // Channel 1 runs one radian ahead, so the channels differ; at 0 Hz channel 0 is a constant
    // 0.5.
    for (int64_t c = 0; c < 2; ++c)
        for (int64_t i = 0; i < frames; ++i)
            b.at(c, i) = static_cast<float>(0.5 * std::cos(2.0 * std::numbers::pi * hz * i / kRate + c));
    return b;
}

TEST(RingMod, ToneGivesTheSumAndDifferenceTones) {
    const int64_t n = 8000;  // 1 Hz per bin, whole cycles of every tone
    const Block b = ring_mod_tone(n, 1000.0);
    RingModState state;
    const auto y = ring_mod_block(b, 300.0, kRate, state);
    RealFft<double> fft(n);
    std::copy(y[0].begin(), y[0].end(), fft.time());
    fft.forward();
    for (int64_t k = 0; k < fft.bins(); ++k) {
        const double mag = std::abs(fft.freq()[k]) / n;
        // 0.5·cos times sin gives two tones of amplitude 0.25, and each real tone puts half its
        // amplitude in its positive-frequency bin: 0.125.
        if (k == 700 || k == 1300) EXPECT_NEAR(mag, 0.125, 1e-4) << "bin " << k;
        else EXPECT_LT(mag, 1e-4) << "bin " << k;
    }
}

TEST(RingMod, CarrierStartsAtPhaseZero) {
    const Block b = ring_mod_tone(4, 0.0);
    RingModState state;
    const auto y = ring_mod_block(b, 2000.0, kRate, state);  // sin at 0, 1, 0, −1
    EXPECT_NEAR(y[0][0], 0.0, 1e-12);
    EXPECT_NEAR(y[0][1], 0.5, 1e-7);
    EXPECT_NEAR(y[0][3], -0.5, 1e-7);
}

class RingModChunks : public ::testing::TestWithParam<int64_t> {};

TEST_P(RingModChunks, ChunkedRunEqualsWholeRun) {
    const int64_t frames = 2000;
    const Block b = ring_mod_tone(frames, 441.0);
    RingModState whole_state;
    const auto whole = ring_mod_block(b, 123.4, kRate, whole_state);
    RingModState state;
    Rows64 joined(2);
    for (int64_t s = 0; s < frames; s += GetParam()) {
        // The last view may ask past the end: with size 3, the one at 1998 has 2 frames left.
        const auto part = ring_mod_block(b.view().sub(s, GetParam()), 123.4, kRate, state);
        for (int c = 0; c < 2; ++c) joined[c].insert(joined[c].end(), part[c].begin(), part[c].end());
    }
    EXPECT_EQ(state.pos, frames);
    for (int c = 0; c < 2; ++c) EXPECT_EQ(joined[c], whole[c]);
}

INSTANTIATE_TEST_SUITE_P(Table, RingModChunks, ::testing::Values(1, 3, 1000, 1999, 2000));

TEST(RingMod, ZeroOrNegativeCarrierAndEmptyBlockLeaveStateAlone) {
    const Block b = ring_mod_tone(10, 100.0);
    RingModState state;
    for (double hz : {0.0, -5.0}) {
        const auto y = ring_mod_block(b, hz, kRate, state);
        // Without a positive carrier the input passes through unmodulated.
        EXPECT_EQ(y[1][3], static_cast<double>(b.at(1, 3)));
    }
    (void)ring_mod_block(Block::zeros(2, 0), 100.0, kRate, state);
    EXPECT_EQ(state.pos, 0);
}

}  // namespace
}  // namespace pellisar
