#pragma once
// Second-order sections: biquads normalised by a0, run in transposed direct form II
// with two delay values each, chained in order.

#include <cstdint>
#include <span>

namespace pellisar {

// y[n] = b0·x[n] + b1·x[n−1] + b2·x[n−2] − a1·y[n−1] − a2·y[n−2].
struct Biquad {
    double b0 = 1.0;
    double b1 = 0.0;
    double b2 = 0.0;
    double a1 = 0.0;
    double a2 = 0.0;
};

// Runs one section over n samples in place; z points at its two delay values, which
// carry over to the next call. Cost: 5 multiply-adds per sample.
void biquad_run(const Biquad& s, double* x, int64_t n, double* z);

// Runs the sections in series over n samples in place; `z` holds 2 values per section
// (section k at 2k). Sections past z.size() / 2 are not run. Cost: one pass per section.
void sosfilt(std::span<const Biquad> sections, double* x, int64_t n, std::span<double> z);

// The delay values a section holds after a constant input `level` has run forever:
// the steady state that starts a filter without a transient. A section whose DC gain is
// not finite gives zeros.
void biquad_steady_state(const Biquad& s, double level, double* z);

// DC gain (b0 + b1 + b2) / (1 + a1 + a2); 0 where the denominator vanishes.
double biquad_dc_gain(const Biquad& s);

}  // namespace pellisar
