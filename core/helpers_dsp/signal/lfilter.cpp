/*
 * Normalises the coefficients by a[0] into fixed stack arrays, then runs the recursion sample by
 * sample, with the caller's z as the only memory between calls.
 */
#include "helpers_dsp/signal/lfilter.h"

#include <algorithm>
#include <array>

namespace pellisar {

namespace {
// Filters this project runs are of low order; longer ones are refused rather than
// allocating per call.
constexpr size_t MAX_TAPS = 64;
}  // namespace

void lfilter(std::span<const double> b, std::span<const double> a, const double* x, double* y,
             int64_t n, std::span<double> z) {
    const size_t taps = std::max(b.size(), a.size());
    const bool usable = !a.empty() && a[0] != 0.0 && taps >= 1 && taps <= MAX_TAPS &&
                        z.size() + 1 >= taps;
    if (!usable) {
        if (y != x) std::copy_n(x, std::max<int64_t>(n, 0), y);
        return;
    }
    // Zero padding lets b and a differ in length: with 3 values in b and 2 in a, order is 2 and
    // an[2] reads as 0.
    std::array<double, MAX_TAPS> bn{};
    std::array<double, MAX_TAPS> an{};
    for (size_t k = 0; k < b.size(); ++k) bn[k] = b[k] / a[0];
    for (size_t k = 0; k < a.size(); ++k) an[k] = a[k] / a[0];
    const size_t order = taps - 1;
    for (int64_t i = 0; i < n; ++i) {
        const double xi = x[i];
        const double yi = bn[0] * xi + (order > 0 ? z[0] : 0.0);
        // Ascending k reads z[k + 1] before it is overwritten, so each delay takes its neighbour's
        // value from the previous sample.
        for (size_t k = 0; k + 1 < order; ++k) z[k] = bn[k + 1] * xi - an[k + 1] * yi + z[k + 1];
        if (order > 0) z[order - 1] = bn[order] * xi - an[order] * yi;
        y[i] = yi;
    }
}

}  // namespace pellisar
