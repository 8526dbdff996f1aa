#include "helpers_dsp/signal/zero_phase.h"

#include <algorithm>
#include <vector>

namespace pellisar {

namespace {

// Runs the cascade over the row starting from the steady state of its first sample.
void run_from_rest_level(std::span<const Biquad> sections, double* x, int64_t n,
                         std::vector<double>& z) {
    double level = x[0];
    for (size_t k = 0; k < sections.size(); ++k) {
        biquad_steady_state(sections[k], level, z.data() + 2 * k);
        level *= biquad_dc_gain(sections[k]);
    }
    sosfilt(sections, x, n, z);
}

}  // namespace

void sosfiltfilt(std::span<const Biquad> sections, double* x, int64_t n) {
    if (n <= 0 || sections.empty()) return;
    const int64_t wanted = 3 * (2 * static_cast<int64_t>(sections.size()) + 1);
    const int64_t pad = std::min<int64_t>(wanted, n - 1);
    const int64_t total = n + 2 * pad;
    std::vector<double> ext(static_cast<size_t>(total));
    for (int64_t i = 0; i < pad; ++i) {
        ext[i] = 2.0 * x[0] - x[pad - i];
        ext[pad + n + i] = 2.0 * x[n - 1] - x[n - 2 - i];
    }
    std::copy_n(x, n, ext.begin() + pad);

    std::vector<double> z(2 * sections.size(), 0.0);
    run_from_rest_level(sections, ext.data(), total, z);
    std::reverse(ext.begin(), ext.end());
    run_from_rest_level(sections, ext.data(), total, z);
    std::reverse(ext.begin(), ext.end());
    std::copy_n(ext.begin() + pad, n, x);
}

}  // namespace pellisar
