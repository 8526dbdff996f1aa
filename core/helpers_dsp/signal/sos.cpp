/*
 * Runs chains of biquad sections over rows of samples and computes the delay values that start
 * them in a settled state. The sos_rows overloads and sosfilt go through run_sections, which hands
 * BiquadStage to the cascade driver, while biquad_run is a plain loop with the same recursion for
 * one section. Delay values belong to the caller: they are loaded before a pass and stored back
 * after it.
 */
#include "helpers_dsp/signal/sos.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "helpers_dsp/signal/cascade.h"

namespace pellisar {

namespace {

// A section in transposed direct form II, as one stage of the cascade driver.
struct BiquadStage {
    using Coeffs = Biquad;
    static constexpr int STATE_SIZE = 2;
    template <int C>
    static void step(const Biquad& s, double (&z)[STATE_SIZE][C], double (&v)[C]) {
        for (int c = 0; c < C; ++c) {
            const double x = v[c];
            const double y = s.b0 * x + z[0][c];
            // Must precede the update of z[1], whose value from the previous sample is added here.
            z[0][c] = s.b1 * x - s.a1 * y + z[1][c];
            z[1][c] = s.b2 * x - s.a2 * y;
            v[c] = y;
        }
    }
};

template <typename In, typename Out>
void run_sections(std::span<const Biquad> sections, std::span<double* const> state, const In* src,
                  int64_t src_stride, Out* dst, int64_t dst_stride, int64_t channels, int64_t frames) {
    cascade::run<BiquadStage, SOS_FUSED_SECTIONS>(sections, state, BiquadStage::STATE_SIZE, src, src_stride, dst,
                                                  dst_stride, channels, frames);
}

}  // namespace

void sos_rows(std::span<const Biquad> sections, std::span<double* const> state, const float* src,
              int64_t src_stride, float* dst, int64_t dst_stride, int64_t channels, int64_t frames) {
    run_sections(sections, state, src, src_stride, dst, dst_stride, channels, frames);
}

void sos_rows(std::span<const Biquad> sections, std::span<double* const> state, const float* src,
              int64_t src_stride, double* dst, int64_t dst_stride, int64_t channels, int64_t frames) {
    run_sections(sections, state, src, src_stride, dst, dst_stride, channels, frames);
}

void sos_rows(std::span<const Biquad> sections, std::span<double* const> state, const double* src,
              int64_t src_stride, double* dst, int64_t dst_stride, int64_t channels, int64_t frames) {
    run_sections(sections, state, src, src_stride, dst, dst_stride, channels, frames);
}

void biquad_run(const Biquad& s, double* x, int64_t n, double* z) {
    // Working on locals spares a load and store of the delays per sample, since x and z could
    // alias as far as the compiler knows.
    double z1 = z[0];
    double z2 = z[1];
    const double b0 = s.b0, b1 = s.b1, b2 = s.b2, a1 = s.a1, a2 = s.a2;
    for (int64_t i = 0; i < n; ++i) {
        const double xi = x[i];
        const double yi = b0 * xi + z1;
        z1 = b1 * xi - a1 * yi + z2;
        z2 = b2 * xi - a2 * yi;
        x[i] = yi;
    }
    z[0] = z1;
    z[1] = z2;
}

void sosfilt(std::span<const Biquad> sections, double* x, int64_t n, std::span<double> z) {
    // An incomplete pair is ignored: 5 values in z allow 2 sections.
    const size_t count = std::min(sections.size(), z.size() / 2);
    constexpr size_t ON_STACK = 32;
    std::array<double*, ON_STACK> stack_state{};
    // Stays empty, and so allocates nothing, until count reaches 33.
    std::vector<double*> heap_state(count > ON_STACK ? count : 0);
    const std::span<double*> state = count > ON_STACK ? std::span<double*>(heap_state)
                                                      : std::span<double*>(stack_state).first(count);
    for (size_t k = 0; k < count; ++k) state[k] = z.data() + 2 * k;
    run_sections(sections.first(count), state, x, n, x, n, 1, n);
}

double biquad_dc_gain(const Biquad& s) {
    const double den = 1.0 + s.a1 + s.a2;
    if (den == 0.0) return 0.0;
    return (s.b0 + s.b1 + s.b2) / den;
}

void biquad_steady_state(const Biquad& s, double level, double* z) {
    const double y = biquad_dc_gain(s) * level;
    if (!std::isfinite(y)) {
        z[0] = z[1] = 0.0;
        return;
    }
    // From the update equations with x and y constant.
    z[1] = s.b2 * level - s.a2 * y;
    // Needs the new z[1]. With b0 = b1 = 0.5, the rest 0 and level 2, the gain is 1 and y is 2, so
    // z[1] = 0 and z[0] = 1; the next output is 0.5 · 2 + 1 = 2, already settled.
    z[0] = s.b1 * level - s.a1 * y + z[1];
}

}  // namespace pellisar
