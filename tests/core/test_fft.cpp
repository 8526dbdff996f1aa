/*
 * Checks the transform size helper and RealFft, which owns a time and a frequency buffer: callers
 * fill one, call forward or inverse, and read the other.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <thread>
#include <vector>

#include "helpers_dsp/fft.h"

namespace pellisar {
namespace {

TEST(FftGoodSize, IsSevenSmoothAndNotSmaller) {
    EXPECT_EQ(fft_good_size(0), 1);
    EXPECT_EQ(fft_good_size(1), 1);
    // 11 is prime, so the next size is 12 = 2² · 3.
    EXPECT_EQ(fft_good_size(11), 12);
    EXPECT_EQ(fft_good_size(1025), 1029);  // 3 · 7³
    EXPECT_EQ(fft_good_size(4096), 4096);
}

template <typename T>
void check_cosine_lands_in_its_bin(T tolerance) {
    const int64_t n = 64;
    RealFft<T> fft(n);
    for (int64_t i = 0; i < n; ++i) fft.time()[i] = static_cast<T>(std::cos(2.0 * std::numbers::pi * 5.0 * i / n));
    fft.forward();
    for (int64_t k = 0; k < fft.bins(); ++k) {
        // The forward transform is not scaled. A unit cosine splits evenly between bins 5 and −5,
        // and only the first is kept, so it reads 64 / 2 = 32.
        const T expected = k == 5 ? T(n / 2) : T(0);
        EXPECT_NEAR(std::abs(fft.freq()[k]), expected, tolerance) << "bin " << k;
    }
}

TEST(RealFft, CosineLandsInItsBinDouble) { check_cosine_lands_in_its_bin<double>(1e-9); }
TEST(RealFft, CosineLandsInItsBinFloat) { check_cosine_lands_in_its_bin<float>(1e-3f); }

TEST(RealFft, InverseUndoesForwardOnAnOddSize) {
    const int64_t n = 105;
    RealFft<double> fft(n);
    std::vector<double> x(n);
    for (int64_t i = 0; i < n; ++i) x[i] = std::sin(0.37 * i) + 0.1 * (i % 7);
    std::copy(x.begin(), x.end(), fft.time());
    fft.forward();
    // Cleared so that the result can only come from the frequency buffer. The inverse does the
    // division by n.
    std::fill_n(fft.time(), n, 0.0);
    fft.inverse();
    for (int64_t i = 0; i < n; ++i) EXPECT_NEAR(fft.time()[i], x[i], 1e-12);
}

TEST(RealFft, PlansMadeOnSeveralThreadsAtOnceWork) {
    std::vector<std::thread> threads;
    std::vector<double> dc(4, 0.0);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t, &dc] {
            for (int rep = 0; rep < 20; ++rep) {
                // Each thread makes plans of its own size, 128 to 131, while the others do the
                // same.
                RealFft<double> fft(128 + t);
                std::fill_n(fft.time(), fft.size(), 1.0);
                fft.forward();
                // Each thread writes only its own slot, and the slots are read after the joins, so
                // no lock is needed. Ones sum to n in bin 0, hence 1 after the division.
                dc[t] = fft.freq()[0].real() / static_cast<double>(fft.size());
            }
        });
    for (auto& th : threads) th.join();
    for (double v : dc) EXPECT_NEAR(v, 1.0, 1e-12);
}

TEST(RealFft, MovedPlanKeepsWorking) {
    RealFft<float> a(16);
    RealFft<float> b = std::move(a);
    std::fill_n(b.time(), 16, 0.5f);
    b.forward();
    // 16 samples of 0.5 sum to 8.
    EXPECT_NEAR(b.freq()[0].real(), 8.0f, 1e-5f);
    // A plan that was moved from reports size 0.
    EXPECT_EQ(a.size(), 0);
}

}  // namespace
}  // namespace pellisar
