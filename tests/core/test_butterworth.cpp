/*
 * Compares the sections that butter_lowpass_sos returns with the closed-form response of a
 * bilinear Butterworth low-pass. Each parameter case designs one filter, measures the whole
 * cascade through magnitude_db, then bounds the coefficients of every section. A separate test
 * covers arguments that must yield no design.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "helpers_dsp/signal/butterworth.h"

using namespace pellisar;

namespace {

// Multiplies the section responses at z = e^(jw), with w in radians per sample; zi stands for 1/z.
double magnitude_db(const std::vector<Biquad>& sections, double w) {
    const std::complex<double> zi = std::polar(1.0, -w);
    std::complex<double> h = 1.0;
    for (const auto& s : sections)
        h *= (s.b0 + s.b1 * zi + s.b2 * zi * zi) / (1.0 + s.a1 * zi + s.a2 * zi * zi);
    return 20.0 * std::log10(std::abs(h));
}

struct ButterCase {
    int order;
    double wn;
};

class ButterDesign : public ::testing::TestWithParam<ButterCase> {};

}  // namespace

TEST_P(ButterDesign, MatchesTheAnalyticMagnitude) {
    const auto [order, wn] = GetParam();
    const auto sections = butter_lowpass_sos(order, wn);
    ASSERT_TRUE(sections);
    // An odd order still needs a section for its unpaired pole, so order 5 gives 3.
    EXPECT_EQ(sections->size(), static_cast<size_t>((order + 1) / 2));
    const double wc = std::numbers::pi * wn;
    // At the cutoff the ratio is 1 for any order, leaving 10·log10(1/2) = -3.0103 dB.
    EXPECT_NEAR(magnitude_db(*sections, wc), -3.0103, 1e-3);
    EXPECT_NEAR(magnitude_db(*sections, 1e-9), 0.0, 1e-9);
    EXPECT_LT(magnitude_db(*sections, std::numbers::pi * 0.999999), -100.0);
    // Bilinear Butterworth: |H|² = 1 / (1 + (tan(w/2) / tan(wc/2))^(2N)).
    for (double frac : {0.1, 0.3, 0.5, 0.7, 0.9}) {
        const double w = std::numbers::pi * frac;
        const double ratio = std::tan(w / 2.0) / std::tan(wc / 2.0);
        const double expected = -10.0 * std::log10(1.0 + std::pow(ratio, 2.0 * order));
        EXPECT_NEAR(magnitude_db(*sections, w), expected, 1e-6 + 1e-9 * std::abs(expected)) << frac;
    }
    for (const auto& s : *sections) {
        // Together these two bounds keep both roots of the denominator inside the unit circle, so
        // the section is stable.
        EXPECT_LT(std::abs(s.a2), 1.0);
        EXPECT_LT(std::abs(s.a1), 1.0 + s.a2);
    }
}

INSTANTIATE_TEST_SUITE_P(Orders, ButterDesign,
                         ::testing::Values(ButterCase{1, 0.5}, ButterCase{2, 0.25}, ButterCase{3, 0.6},
                                           ButterCase{4, 18000.0 / 22050.0}, ButterCase{5, 0.1},
                                           ButterCase{8, 0.4}));

TEST(ButterDesign, OutOfRangeArgumentsGiveNoDesign) {
    EXPECT_FALSE(butter_lowpass_sos(0, 0.5));
    EXPECT_FALSE(butter_lowpass_sos(33, 0.5));
    EXPECT_FALSE(butter_lowpass_sos(4, 0.0));
    EXPECT_FALSE(butter_lowpass_sos(4, 1.0));
    EXPECT_FALSE(butter_lowpass_sos(4, std::nan("")));
}
