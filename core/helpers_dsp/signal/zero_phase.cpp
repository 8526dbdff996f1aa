#include "helpers_dsp/signal/zero_phase.h"

#include <algorithm>
#include <vector>

namespace pellisar {

namespace {

// Sets z to the cascade's steady state for a constant input `level`.
void steady_state_of(std::span<const Biquad> sections, double level, std::vector<double>& z) {
    for (size_t k = 0; k < sections.size(); ++k) {
        biquad_steady_state(sections[k], level, z.data() + 2 * k);
        level *= biquad_dc_gain(sections[k]);
    }
}

}  // namespace

// The extended row is left extension, x, right extension. Instead of copying it into
// one buffer, each pass runs over the three pieces in their order with the state carried
// from piece to piece (the same samples as one call over the whole), and the backward
// pass reverses each piece in place: only the two short extensions are allocated.
void sosfiltfilt(std::span<const Biquad> sections, double* x, int64_t n) {
    if (n <= 0 || sections.empty()) return;
    const int64_t wanted = 3 * (2 * static_cast<int64_t>(sections.size()) + 1);
    const int64_t pad = std::min<int64_t>(wanted, n - 1);
    std::vector<double> left(static_cast<size_t>(pad)), right(static_cast<size_t>(pad));
    for (int64_t i = 0; i < pad; ++i) {
        left[i] = 2.0 * x[0] - x[pad - i];
        right[i] = 2.0 * x[n - 1] - x[n - 2 - i];
    }
    std::vector<double> z(2 * sections.size(), 0.0);

    steady_state_of(sections, pad > 0 ? left[0] : x[0], z);
    sosfilt(sections, left.data(), pad, z);
    sosfilt(sections, x, n, z);
    sosfilt(sections, right.data(), pad, z);

    std::reverse(right.begin(), right.end());
    std::reverse(x, x + n);
    std::reverse(left.begin(), left.end());
    steady_state_of(sections, pad > 0 ? right[0] : x[0], z);
    sosfilt(sections, right.data(), pad, z);
    sosfilt(sections, x, n, z);
    sosfilt(sections, left.data(), pad, z);
    std::reverse(x, x + n);
}

}  // namespace pellisar
