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
// (section k at 2k). Sections past z.size() / 2 are not run. Cost: one pass per group of
// up to SOS_FUSED_SECTIONS sections, their state chains overlapped; no allocation up to
// 32 sections.
void sosfilt(std::span<const Biquad> sections, double* x, int64_t n, std::span<double> z);

// Sections fused into one pass over the samples (more go through an L1-sized scratch).
inline constexpr int SOS_FUSED_SECTIONS = 4;

// The sections in series over `channels` planar rows of `frames` samples, in 64-bit:
// row c is read at src + c·src_stride and written at dst + c·dst_stride (dst may be src).
// Section k's two delay values for channel c are state[k][2c], state[k][2c + 1]; they
// carry over, so consecutive calls equal one call. Each sample gets exactly the
// arithmetic of biquad_run section after section; channels run in pairs and up to
// SOS_FUSED_SECTIONS sections per pass, so the state chains overlap. No allocation.
void sos_rows(std::span<const Biquad> sections, std::span<double* const> state, const float* src,
              int64_t src_stride, float* dst, int64_t dst_stride, int64_t channels, int64_t frames);
void sos_rows(std::span<const Biquad> sections, std::span<double* const> state, const float* src,
              int64_t src_stride, double* dst, int64_t dst_stride, int64_t channels, int64_t frames);
void sos_rows(std::span<const Biquad> sections, std::span<double* const> state, const double* src,
              int64_t src_stride, double* dst, int64_t dst_stride, int64_t channels, int64_t frames);

// The delay values a section holds after a constant input `level` has run forever:
// the steady state that starts a filter without a transient. A section whose DC gain is
// not finite gives zeros.
void biquad_steady_state(const Biquad& s, double level, double* z);

// DC gain (b0 + b1 + b2) / (1 + a1 + a2); 0 where the denominator vanishes.
double biquad_dc_gain(const Biquad& s);

}  // namespace pellisar
