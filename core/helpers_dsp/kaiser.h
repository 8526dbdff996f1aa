#pragma once
// The Kaiser window and the windowed-sinc low-pass filter designed with it.

#include <cstdint>
#include <vector>

namespace pellisar {

// The modified Bessel function of the first kind of order 0, by its power series
// (converges to double precision within a few dozen terms for the betas in use).
double bessel_i0(double x);

// n points of the Kaiser window of shape `beta`, symmetric, 1.0 at the centre of an
// odd length. n ≤ 0 gives none, n = 1 the single value 1.0.
std::vector<double> kaiser_window(int64_t n, double beta);

// A linear-phase low-pass FIR of `taps` (odd) coefficients: sinc with `cutoff` as a
// fraction of the Nyquist frequency (0 < cutoff ≤ 1), times the Kaiser window, scaled
// to unit gain at DC. Cost: one Bessel evaluation per tap.
std::vector<double> kaiser_lowpass(int64_t taps, double cutoff, double beta);

}  // namespace pellisar
