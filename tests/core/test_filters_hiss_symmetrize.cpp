/*
 * Checks a low-pass biquad cascade and a first-order all-pass cascade against closed-form values
 * and a directly summed DFT. The filter tests take coefficients from hiss_filter_sos, which gives
 * no result at low rates, and run them through apply_sos_zero_phase. The all-pass tests do the
 * same with symmetrize_coeffs and apply_allpass_cascade, where magnitude must stay while the
 * waveform changes. Tests that dereference an optional directly rely on a rate for which it is
 * filled.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <vector>

#include "common/block.h"
#include "common/core_constants.h"
#include "helpers_dsp/hiss_symmetrize.h"

using namespace pellisar;

namespace {

// Multiplies the section responses at z⁻¹ = e^(−j2πf/rate) and returns the product in dB. The
// leading denominator coefficient is taken as 1, so the sections must already be normalized.
double sections_db(const std::vector<Biquad>& sections, double f, double rate) {
    const std::complex<double> zi = std::polar(1.0, -2.0 * std::numbers::pi * f / rate);
    std::complex<double> h = 1.0;
    for (const auto& s : sections)
        h *= (s.b0 + s.b1 * zi + s.b2 * zi * zi) / (1.0 + s.a1 * zi + s.a2 * zi * zi);
    return 20.0 * std::log10(std::abs(h));
}

// |X(k)| of a row by direct summation, for a handful of bins.
double dft_magnitude(const float* x, int64_t n, int64_t k) {
    std::complex<double> acc = 0.0;
    for (int64_t i = 0; i < n; ++i)
        acc += static_cast<double>(x[i]) * std::polar(1.0, -2.0 * std::numbers::pi * static_cast<double>(k * i) / n);
    return std::abs(acc);
}

}  // namespace

TEST(HissFilter, FourthOrderAtHighRatesAbsentAtLowRates) {
    const auto sos = hiss_filter_sos(44100);
    ASSERT_TRUE(sos);
    EXPECT_EQ(sos->size(), 2u);
    // −3.0103 dB is 10·log10(1/2), which places the corner of the whole cascade at 18 kHz.
    EXPECT_NEAR(sections_db(*sos, 18000, 44100), -3.0103, 1e-3);
    EXPECT_NEAR(sections_db(*sos, 1000, 44100), 0.0, 1e-6);
    EXPECT_TRUE(hiss_filter_sos(48000));
    // At 36000 Hz the 18 kHz corner falls exactly on the Nyquist frequency, so this is the
    // boundary case that must yield no filter.
    EXPECT_FALSE(hiss_filter_sos(36000));
    EXPECT_FALSE(hiss_filter_sos(32000));
    EXPECT_FALSE(hiss_filter_sos(0));
}

TEST(HissFilter, ZeroPhaseRunSquaresTheMagnitudeWithoutDelay) {
    const double rate = 44100;
    const auto sos = *hiss_filter_sos(44100);
    Block in(2, 8000);
    for (int64_t f = 0; f < in.frames(); ++f) {
        const double t = static_cast<double>(f) / rate;
        in.at(0, f) = static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * 18000 * t));
        in.at(1, f) = static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * 1000 * t));
    }
    const Block out = apply_sos_zero_phase(in.view(), sos);
    ASSERT_EQ(out.channels(), 2);
    ASSERT_EQ(out.frames(), 8000);
    // Only the middle 4000 frames are compared, which keeps the edge transients of the tones out
    // of the check.
    for (int64_t f = 2000; f < 6000; ++f) {
        // Two passes multiply the corner gain by itself: 0.7071 · 0.7071 = 0.5. Comparing sample
        // by sample also fixes the phase, since a shifted 18 kHz tone would miss the tolerance
        // even at the right level.
        EXPECT_NEAR(out.at(0, f), 0.5f * in.at(0, f), 2e-4) << f;  // |H|² = 1/2 at the corner
        EXPECT_NEAR(out.at(1, f), in.at(1, f), 2e-5) << f;
    }
}

TEST(HissFilter, ZeroFramesAndConstantsPassThrough) {
    const auto sos = *hiss_filter_sos(96000);
    const Block empty(3, 0);
    const Block none = apply_sos_zero_phase(empty.view(), sos);
    EXPECT_EQ(none.channels(), 3);
    EXPECT_EQ(none.frames(), 0);
    Block dc(1, 300);
    dc.fill(0.25f);
    const Block out = apply_sos_zero_phase(dc.view(), sos);
    // Here the first and last frames count too, so the filter must not ramp up from zero at either
    // edge of a constant signal.
    for (int64_t f = 0; f < 300; ++f) EXPECT_NEAR(out.at(0, f), 0.25f, 1e-6);
}

TEST(Symmetrize, CoefficientsAreTheFirstOrderAllPassAt200Hz) {
    const auto c = symmetrize_coeffs(44100);
    ASSERT_TRUE(c);
    // At 44100 Hz t is about 0.01425, which puts the pole coefficient near −0.9719.
    const double t = std::tan(std::numbers::pi * 200 / 44100);
    EXPECT_DOUBLE_EQ(c->pole, (t - 1) / (t + 1));
    // b = {pole, 1} is a = {1, pole} reversed. That mirror relation is what gives unit gain at
    // every frequency, so changing one array without the other breaks the all-pass.
    EXPECT_EQ(c->b[0], c->pole);
    EXPECT_EQ(c->b[1], 1.0);
    EXPECT_EQ(c->a[0], 1.0);
    EXPECT_EQ(c->a[1], c->pole);
    // A rate of 400 Hz has its Nyquist frequency right at the 200 Hz corner and is refused; 401 is
    // the first whole rate above that limit.
    EXPECT_FALSE(symmetrize_coeffs(400));
    EXPECT_FALSE(symmetrize_coeffs(300));
    EXPECT_TRUE(symmetrize_coeffs(401));
}

TEST(Symmetrize, ContextFramesPerRate) {
    EXPECT_EQ(symmetrize_context_frames(44100), 4096);
    EXPECT_EQ(symmetrize_context_frames(48000), 4096);
    // From 96000 to 192000 Hz the count doubles with the rate, 7388 to 14776. Halving 7388 gives
    // 3694, below the 4096 that 44100 and 48000 both get, so a lower bound applies there.
    EXPECT_EQ(symmetrize_context_frames(88200), 6788);
    EXPECT_EQ(symmetrize_context_frames(96000), 7388);
    EXPECT_EQ(symmetrize_context_frames(192000), 14776);
    EXPECT_EQ(symmetrize_context_frames(400), FILTER_CONTEXT_FRAMES);
    // 800 Hz puts the pole at 0: no decay to wait for.
    EXPECT_EQ(symmetrize_context_frames(800), FILTER_CONTEXT_FRAMES);
}

TEST(Symmetrize, CascadeKeepsTheMagnitudeSpectrumAndTheShape) {
    const double rate = 44100;
    const auto c = *symmetrize_coeffs(rate);
    // A noise burst followed by enough silence for the six sections' tail to die away.
    const int64_t n = 8192;
    Block in = Block::zeros(2, n);
    std::mt19937 gen(5);
    std::uniform_real_distribution<float> dist(-0.5f, 0.5f);
    for (int64_t f = 0; f < 1024; ++f) {
        in.at(0, f) = dist(gen);
        in.at(1, f) = dist(gen);
    }
    const Block out = apply_allpass_cascade(in.view(), c.b, c.a);
    ASSERT_EQ(out.channels(), 2);
    ASSERT_EQ(out.frames(), n);
    bool changed = false;
    // An untouched copy would pass the spectrum comparison below, so at least one sample has to
    // differ.
    for (int64_t f = 0; f < n && !changed; ++f) changed = out.at(0, f) != in.at(0, f);
    EXPECT_TRUE(changed);
    // Bins are 44100 / 8192 ≈ 5.38 Hz apart: bin 37 lies near 199 Hz, next to the all-pass corner,
    // and bin 4096 is Nyquist.
    for (int64_t k : {1, 37, 186, 744, 2000, 4096}) {
        for (int64_t ch = 0; ch < 2; ++ch) {
            const double want = dft_magnitude(in.row(ch), n, k);
            // The tolerance is relative for magnitudes above 1 and a flat 1e-4 below, so weak bins
            // do not demand impossible precision.
            EXPECT_NEAR(dft_magnitude(out.row(ch), n, k), want, 1e-4 * std::max(1.0, want)) << k;
        }
    }
}

TEST(Symmetrize, ZeroFramesAndZeroPassesReturnTheInput) {
    const auto c = *symmetrize_coeffs(48000);
    const Block empty(1, 0);
    EXPECT_EQ(apply_allpass_cascade(empty.view(), c.b, c.a).frames(), 0);
    Block in(1, 4);
    for (int64_t f = 0; f < 4; ++f) in.at(0, f) = static_cast<float>(f);
    // The last argument is the number of passes; with 0 the samples must come back bit for bit.
    const Block same = apply_allpass_cascade(in.view(), c.b, c.a, 0);
    for (int64_t f = 0; f < 4; ++f) EXPECT_EQ(same.at(0, f), in.at(0, f));
}
