#include "helpers_dsp/signal/sos.h"

#include <algorithm>
#include <cmath>

namespace pellisar {

void biquad_run(const Biquad& s, double* x, int64_t n, double* z) {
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
    const size_t count = std::min(sections.size(), z.size() / 2);
    for (size_t k = 0; k < count; ++k) biquad_run(sections[k], x, n, z.data() + 2 * k);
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
    z[0] = s.b1 * level - s.a1 * y + z[1];
}

}  // namespace pellisar
