#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "helpers_dsp/wav_codec/dither.h"

using namespace pellisar;

TEST(TpdfDither, IsTriangularWithinOneLsbAndZeroMean) {
    DitherRng rng(7);
    const double lsb = 1.0 / 32768.0;
    const auto noise = tpdf_dither(200000, lsb, &rng);
    ASSERT_EQ(noise.size(), 200000u);
    double sum = 0.0, sum_sq = 0.0;
    int64_t inner_half = 0;
    for (float x : noise) {
        ASSERT_GT(x, -lsb);
        ASSERT_LT(x, lsb);
        sum += x / lsb;
        sum_sq += (x / lsb) * (x / lsb);
        if (std::abs(x) < lsb / 2) ++inner_half;
    }
    const double n = static_cast<double>(noise.size());
    EXPECT_NEAR(sum / n, 0.0, 0.01);
    // A triangle on (−1, 1) has variance 1/6 and puts 3/4 of its mass inside ±1/2
    // (a uniform would give 1/3 and 1/2).
    EXPECT_NEAR(sum_sq / n, 1.0 / 6.0, 0.005);
    EXPECT_NEAR(static_cast<double>(inner_half) / n, 0.75, 0.01);
}

TEST(TpdfDither, SeededStreamsRepeatAndDefaultStreamsDiffer) {
    DitherRng a(42), b(42), c(43);
    const auto x = tpdf_dither(64, 1.0, &a);
    EXPECT_EQ(x, tpdf_dither(64, 1.0, &b));
    EXPECT_NE(x, tpdf_dither(64, 1.0, &c));
    EXPECT_NE(tpdf_dither(64, 1.0), tpdf_dither(64, 1.0));
    EXPECT_TRUE(tpdf_dither(0, 1.0).empty());
}

TEST(TpdfDither, AddsInPlaceWithTheSameStream) {
    DitherRng a(5), b(5);
    std::vector<double> x(16, 0.25);
    add_tpdf_dither(x.data(), 16, 0.5, a);
    const auto noise = tpdf_dither(16, 0.5, &b);
    for (size_t i = 0; i < x.size(); ++i) EXPECT_NEAR(x[i], 0.25 + noise[i], 1e-7);
}
