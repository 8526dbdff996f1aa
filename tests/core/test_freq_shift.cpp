/*
 * Tests a single-sideband frequency shifter built on a Hilbert FIR, from the taps up to streaming
 * use. Test tones go through freq_shift_block, and the result is judged by its spectral peak, its
 * suppressed sideband and its amplitude. FreqShiftState carries filter history and position
 * between calls, so blocks of one stream must share a state and arrive in order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "helpers_dsp/fft.h"
#include "helpers_dsp/freq_shift.h"

namespace pellisar {
namespace {

constexpr double kRate = 48000.0;

// The phase offset of 0.3 rad per channel makes the channels differ, so swapped channels or shared
// history would show up.
Block freq_shift_tone(int64_t channels, int64_t frames, double hz, double amp = 0.5) {
    Block b(channels, frames);
    for (int64_t c = 0; c < channels; ++c)
        for (int64_t i = 0; i < frames; ++i)
            b.at(c, i) = static_cast<float>(amp * std::sin(2.0 * std::numbers::pi * hz * i / kRate + 0.3 * c));
    return b;
}

// Magnitude spectrum of a Hann-windowed stretch; bin k is k·rate / n Hz.
std::vector<double> spectrum(const std::vector<double>& x, size_t start, int64_t n) {
    // The caller must supply at least start + n samples, as the read below is not bounds-checked.
    RealFft<double> fft(n);
    for (int64_t i = 0; i < n; ++i)
        fft.time()[i] = x[start + i] * (0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * i / n));
    fft.forward();
    std::vector<double> mag(fft.bins());
    for (int64_t k = 0; k < fft.bins(); ++k) mag[k] = std::abs(fft.freq()[k]);
    return mag;
}

size_t peak_bin(const std::vector<double>& mag) {
    size_t best = 0;
    // The strict comparison keeps the lowest bin on a tie.
    for (size_t k = 1; k < mag.size(); ++k)
        if (mag[k] > mag[best]) best = k;
    return best;
}

TEST(HilbertFir, TenTapsBuildElevenWithZeroEvenOffsets) {
    const auto [h, d] = hilbert_fir(10);
    ASSERT_EQ(h.size(), 11u);
    ASSERT_EQ(d.size(), 11u);
    for (int k = -5; k <= 5; ++k) {
        if (k % 2 == 0) EXPECT_EQ(h[k + 5], 0.0) << "offset " << k;
        else {
            EXPECT_NE(h[k + 5], 0.0);
            EXPECT_DOUBLE_EQ(h[k + 5], -h[5 - k]) << "antisymmetric at " << k;
        }
        // The companion filter d is a unit impulse at the centre, a pure delay of 5 samples that
        // lines the direct path up with the Hilbert path.
        EXPECT_EQ(d[k + 5], k == 0 ? 1.0 : 0.0);
    }
}

TEST(HilbertFir, DefaultsToTheConfiguredLength) {
    const auto [h, d] = hilbert_fir();
    EXPECT_EQ(h.size(), 511u);
    EXPECT_EQ(d[255], 1.0);
    // The window only shortens the ideal taps; at the centre neighbours they are nearly ideal.
    EXPECT_NEAR(h[256], 2.0 / std::numbers::pi, 1e-3);
}

TEST(FreqShift, ZeroShiftReturnsTheInputAndCreatesNoState) {
    const Block b = freq_shift_tone(2, 300, 1000.0);
    FreqShiftState state;
    const auto y = freq_shift_block(b, 0.0, kRate, state);
    // A zero shift takes a path that neither builds the taps nor advances the position.
    EXPECT_TRUE(state.h.empty());
    EXPECT_EQ(state.pos, 0);
    for (int64_t c = 0; c < 2; ++c)
        for (int64_t i = 0; i < 300; ++i) EXPECT_EQ(y[c][i], b.at(c, i));
}

struct ShiftCase {
    double shift;
    double expected_hz;
};

class FreqShiftTone : public ::testing::TestWithParam<ShiftCase> {};

TEST_P(FreqShiftTone, MovesTheTonePeakByTheShift) {
    // The spectrum reads samples 561 to 5360, so 5411 frames leave the window fully inside the
    // output and past the 511-tap warm-up.
    const int64_t frames = 511 + 4800 + 100;
    const Block b = freq_shift_tone(1, frames, 1000.0);
    FreqShiftState state;
    const auto y = freq_shift_block(b, GetParam().shift, kRate, state);
    const auto mag = spectrum(y[0], 511 + 50, 4800);  // 10 Hz per bin
    // The cast truncates, so expected frequencies in the table should be multiples of 10 Hz: 1100
    // Hz gives bin 110.
    EXPECT_EQ(peak_bin(mag), static_cast<size_t>(GetParam().expected_hz / 10.0));
    // The other sideband is suppressed by far.
    const size_t image = static_cast<size_t>((2000.0 - GetParam().expected_hz) / 10.0);
    EXPECT_LT(mag[image], 1e-3 * mag[peak_bin(mag)]);
    // Steady: the amplitude after the filters have filled stays that of the input.
    for (size_t i = 600; i < y[0].size(); ++i) EXPECT_LE(std::fabs(y[0][i]), 0.5 * 1.01);
}

INSTANTIATE_TEST_SUITE_P(Table, FreqShiftTone,
                         ::testing::Values(ShiftCase{100.0, 1100.0}, ShiftCase{-100.0, 900.0},
                                           ShiftCase{250.0, 1250.0}));

class FreqShiftChunks : public ::testing::TestWithParam<int64_t> {};

TEST_P(FreqShiftChunks, ChunkedRunEqualsWholeRun) {
    const int64_t frames = 3000;
    const Block b = freq_shift_tone(2, frames, 733.0);
    FreqShiftState whole_state;
    const auto whole = freq_shift_block(b, 37.5, kRate, whole_state);
    FreqShiftState state;
    Rows64 joined(2);
    // The final request may run past the end: with 64 frames per chunk the last one starts at 2944
    // and only 56 remain. The position and size checks rely on sub shortening it.
    for (int64_t s = 0; s < frames; s += GetParam()) {
        const auto part = freq_shift_block(b.view().sub(s, GetParam()), 37.5, kRate, state);
        for (int c = 0; c < 2; ++c) joined[c].insert(joined[c].end(), part[c].begin(), part[c].end());
    }
    EXPECT_EQ(state.pos, frames);
    for (int c = 0; c < 2; ++c) {
        ASSERT_EQ(joined[c].size(), whole[c].size());
        for (size_t i = 0; i < joined[c].size(); ++i) ASSERT_NEAR(joined[c][i], whole[c][i], 1e-12) << c << "/" << i;
    }
}

// The sizes lie on both sides of the 511-tap filter length; 2999 leaves a final chunk of one frame
// and 3000 is a single call.
INSTANTIATE_TEST_SUITE_P(Table, FreqShiftChunks, ::testing::Values(1, 64, 255, 511, 1000, 2999, 3000));

TEST(FreqShift, EmptyAndSilentBlocksStayFinite) {
    FreqShiftState state;
    const auto empty = freq_shift_block(Block::zeros(2, 0), 50.0, kRate, state);
    EXPECT_EQ(empty[0].size(), 0u);
    // The empty two-channel block must leave the state unbuilt, which lets the same state start
    // below with one channel.
    EXPECT_TRUE(state.h.empty());
    const auto y = freq_shift_block(Block::zeros(1, 100), 50.0, kRate, state);
    for (double v : y[0]) EXPECT_EQ(v, 0.0);
    Block bad(1, 2);
    bad.at(0, 0) = NAN;
    bad.at(0, 1) = INFINITY;
    const auto shifted = freq_shift_block(bad, 50.0, kRate, state);
    // A NaN kept in the filter history would spoil each output sample whose taps reach it, so
    // non-finite input has to be replaced before filtering.
    for (double v : shifted[0]) EXPECT_TRUE(std::isfinite(v));
}

}  // namespace
}  // namespace pellisar
