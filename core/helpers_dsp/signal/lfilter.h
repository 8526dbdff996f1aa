#pragma once
// Linear filtering of one row with carried state: the general recursive filter
// a0·y[n] = Σ b[k]·x[n−k] − Σ_{k≥1} a[k]·y[n−k], run in transposed direct form II.

#include <cstdint>
#include <span>

namespace pellisar {

// Filters n samples of x into y (y may be x). `z` holds max(|b|, |a|) − 1 delay values,
// read at the start and left as they stand after the last sample, so consecutive
// calls over consecutive pieces equal one call over the whole. The coefficients are
// divided by a[0]; an empty `a`, a[0] = 0 or a `z` shorter than needed leave y as a copy
// of x and z untouched. Cost: n·order multiply-adds, no allocation.
void lfilter(std::span<const double> b, std::span<const double> a, const double* x, double* y,
             int64_t n, std::span<double> z);

}  // namespace pellisar
