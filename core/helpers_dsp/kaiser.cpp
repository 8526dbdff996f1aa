/*
 * Builds Kaiser windows from a Bessel series and shapes a truncated sinc with them into a low-pass
 * filter. `kaiser_window` normalises by the Bessel value at the centre, and `kaiser_lowpass`
 * rescales its taps by their sum.
 */
#include "helpers_dsp/kaiser.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>

namespace pellisar {

double bessel_i0(double x) {
    // Σ ((x/2)^k / k!)², each term from the last.
    const double quarter_x2 = 0.25 * x * x;
    double term = 1.0;
    double sum = 1.0;
    for (int k = 1; k < 500; ++k) {
        term *= quarter_x2 / (static_cast<double>(k) * static_cast<double>(k));
        sum += term;
        // Such a term is below half a rounding step of the sum and no longer changes it.
        if (term < sum * 1e-17) break;
    }
    return sum;
}

std::vector<double> kaiser_window(int64_t n, double beta) {
    if (n <= 0) return {};
    // With one point `half` would be 0 and the division below 0 / 0.
    if (n == 1) return {1.0};
    std::vector<double> w(static_cast<size_t>(n));
    const double half = static_cast<double>(n - 1) / 2.0;
    const double norm = bessel_i0(beta);
    for (int64_t j = 0; j < n; ++j) {
        // Runs from −1 to 1: for n = 5 it is −1, −0.5, 0, 0.5, 1.
        const double r = (static_cast<double>(j) - half) / half;
        w[static_cast<size_t>(j)] = bessel_i0(beta * std::sqrt(std::max(0.0, 1.0 - r * r))) / norm;
    }
    return w;
}

std::vector<double> kaiser_lowpass(int64_t taps, double cutoff, double beta) {
    if (taps < 1 || taps % 2 == 0)
        throw std::invalid_argument("A low-pass filter needs an odd number of taps, got " + std::to_string(taps));
    if (!(cutoff > 0.0 && cutoff <= 1.0))
        throw std::invalid_argument("A low-pass cutoff must lie in (0, 1] of Nyquist, got " + std::to_string(cutoff));
    std::vector<double> h = kaiser_window(taps, beta);
    const int64_t centre = (taps - 1) / 2;
    double dc = 0.0;
    for (int64_t j = 0; j < taps; ++j) {
        const double x = cutoff * static_cast<double>(j - centre);
        // The centre tap is the limit of sin(πx) / (πx), which cannot be computed at 0.
        const double sinc = x == 0.0 ? 1.0 : std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
        h[static_cast<size_t>(j)] *= cutoff * sinc;
        dc += h[static_cast<size_t>(j)];
    }
    for (double& v : h) v /= dc;
    return h;
}

}  // namespace pellisar
