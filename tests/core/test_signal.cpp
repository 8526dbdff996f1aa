#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <vector>

#include "helpers_dsp/signal/lfilter.h"
#include "helpers_dsp/signal/sos.h"
#include "helpers_dsp/signal/zero_phase.h"

using namespace pellisar;

namespace {

std::vector<double> noise(size_t n, unsigned seed = 7) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    std::vector<double> x(n);
    for (auto& v : x) v = dist(gen);
    return x;
}

const std::vector<Biquad> TWO_SECTIONS = {{0.2, 0.4, 0.2, -0.6, 0.3}, {0.5, -0.2, 0.1, 0.4, 0.2}};

}  // namespace

TEST(Lfilter, FirImpulseResponseIsItsTaps) {
    const std::vector<double> b = {0.5, -1.0, 0.25};
    const std::vector<double> a = {1.0};
    std::vector<double> x(6, 0.0), y(6), z(2, 0.0);
    x[0] = 1.0;
    lfilter(b, a, x.data(), y.data(), 6, z);
    EXPECT_EQ(y, (std::vector<double>{0.5, -1.0, 0.25, 0.0, 0.0, 0.0}));
}

TEST(Lfilter, OnePoleDecaysGeometricallyAndNormalisesByA0) {
    // 2·y[n] = 2·x[n] + y[n−1]: y[n] = 0.5^n for a unit impulse.
    const std::vector<double> b = {2.0};
    const std::vector<double> a = {2.0, -1.0};
    std::vector<double> x(8, 0.0), z(1, 0.0);
    x[0] = 1.0;
    lfilter(b, a, x.data(), x.data(), 8, z);
    for (int n = 0; n < 8; ++n) EXPECT_DOUBLE_EQ(x[n], std::pow(0.5, n));
}

TEST(Lfilter, UnusableCoefficientsCopyTheInput) {
    const std::vector<double> b = {1.0, 1.0};
    const std::vector<double> zero_a0 = {0.0, 1.0};
    const auto x = noise(16);
    std::vector<double> y(16), z(1, 3.0);
    lfilter(b, zero_a0, x.data(), y.data(), 16, z);
    EXPECT_EQ(y, x);
    EXPECT_EQ(z[0], 3.0);
    std::vector<double> short_z;
    lfilter(b, std::vector<double>{1.0, 0.5}, x.data(), y.data(), 16, short_z);
    EXPECT_EQ(y, x);
}

class SignalChunks : public ::testing::TestWithParam<int> {};

TEST_P(SignalChunks, LfilterChunkedEqualsWhole) {
    const std::vector<double> b = {0.1, 0.3, 0.3, 0.1};
    const std::vector<double> a = {1.0, -0.5, 0.25, -0.05};
    const auto x = noise(1000);
    std::vector<double> whole(x.size()), chunked(x.size()), z1(3, 0.0), z2(3, 0.0);
    lfilter(b, a, x.data(), whole.data(), 1000, z1);
    const int step = GetParam();
    for (int start = 0; start < 1000; start += step) {
        const int n = std::min(step, 1000 - start);
        lfilter(b, a, x.data() + start, chunked.data() + start, n, z2);
    }
    EXPECT_EQ(chunked, whole);
    EXPECT_EQ(z1, z2);
}

TEST_P(SignalChunks, SosfiltChunkedEqualsWhole) {
    auto whole = noise(1000);
    auto chunked = whole;
    std::vector<double> z1(4, 0.0), z2(4, 0.0);
    sosfilt(TWO_SECTIONS, whole.data(), 1000, z1);
    const int step = GetParam();
    for (int start = 0; start < 1000; start += step)
        sosfilt(TWO_SECTIONS, chunked.data() + start, std::min(step, 1000 - start), z2);
    EXPECT_EQ(chunked, whole);
}

INSTANTIATE_TEST_SUITE_P(Steps, SignalChunks, ::testing::Values(1, 2, 7, 64, 333, 1000));

TEST(Sosfilt, SectionsMatchTheGeneralFilterOfTheirProduct) {
    // (b of section 1) * (b of section 2) and the same for a, as one fourth-order filter.
    const auto& s = TWO_SECTIONS;
    const std::vector<double> b = {s[0].b0 * s[1].b0, s[0].b0 * s[1].b1 + s[0].b1 * s[1].b0,
                                   s[0].b0 * s[1].b2 + s[0].b1 * s[1].b1 + s[0].b2 * s[1].b0,
                                   s[0].b1 * s[1].b2 + s[0].b2 * s[1].b1, s[0].b2 * s[1].b2};
    const std::vector<double> a = {1.0, s[0].a1 + s[1].a1, s[0].a2 + s[0].a1 * s[1].a1 + s[1].a2,
                                   s[0].a1 * s[1].a2 + s[0].a2 * s[1].a1, s[0].a2 * s[1].a2};
    auto x = noise(500);
    std::vector<double> y(500), z(4, 0.0), zs(4, 0.0);
    lfilter(b, a, x.data(), y.data(), 500, z);
    sosfilt(s, x.data(), 500, zs);
    for (size_t i = 0; i < x.size(); ++i) EXPECT_NEAR(x[i], y[i], 1e-12);
}

TEST(Sosfilt, SteadyStateHoldsAConstantInput) {
    std::vector<double> z(4, 0.0);
    double level = 0.75;
    for (size_t k = 0; k < TWO_SECTIONS.size(); ++k) {
        biquad_steady_state(TWO_SECTIONS[k], level, z.data() + 2 * k);
        level *= biquad_dc_gain(TWO_SECTIONS[k]);
    }
    std::vector<double> x(50, 0.75);
    sosfilt(TWO_SECTIONS, x.data(), 50, z);
    for (double v : x) EXPECT_NEAR(v, level, 1e-12);
}

TEST(ZeroPhase, ConstantRowComesBackUnchanged) {
    const std::vector<Biquad> lowpass = {{0.25, 0.5, 0.25, -0.2, 0.1}};
    const double gain = biquad_dc_gain(lowpass[0]);
    std::vector<double> x(100, 0.5 / (gain * gain));
    sosfiltfilt(lowpass, x.data(), 100);
    for (double v : x) EXPECT_NEAR(v, 0.5, 1e-12);
}

TEST(ZeroPhase, SineKeepsItsPhaseAndTakesTheMagnitudeSquared) {
    // One section with |H| known at w; forward-backward multiplies by |H|² with no shift.
    const Biquad s{0.2, 0.4, 0.2, -0.6, 0.3};
    const double w = 0.3;
    const std::complex<double> zi = std::polar(1.0, -w);
    const double mag = std::abs((s.b0 + s.b1 * zi + s.b2 * zi * zi) / (1.0 + s.a1 * zi + s.a2 * zi * zi));
    std::vector<double> x(4000);
    for (size_t n = 0; n < x.size(); ++n) x[n] = std::sin(w * static_cast<double>(n));
    const std::vector<Biquad> one = {s};
    sosfiltfilt(one, x.data(), static_cast<int64_t>(x.size()));
    for (size_t n = 1000; n < 3000; ++n)
        EXPECT_NEAR(x[n], mag * mag * std::sin(w * static_cast<double>(n)), 1e-9) << n;
}

TEST(ZeroPhase, ShortAndEmptyRowsAreSafe) {
    const std::vector<Biquad> one = {{0.2, 0.4, 0.2, -0.6, 0.3}};
    sosfiltfilt(one, nullptr, 0);
    for (int n = 1; n <= 4; ++n) {
        std::vector<double> x(static_cast<size_t>(n), 1.0);
        x[0] = -1.0;
        sosfiltfilt(one, x.data(), n);
        for (double v : x) EXPECT_TRUE(std::isfinite(v));
    }
}
