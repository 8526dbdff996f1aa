#include "helpers_dsp/signal/butterworth.h"

#include <cmath>
#include <numbers>

namespace pellisar {

namespace {

constexpr int MAX_ORDER = 32;

// Analog section w²/(s² − 2·re·s + w²) (re the real part of a prototype pole scaled
// by w), mapped by s = (1 − z⁻¹)/(1 + z⁻¹).
Biquad bilinear_pair(double w, double re) {
    const double w2 = w * w;
    const double a0 = 1.0 - 2.0 * re + w2;
    return {w2 / a0, 2.0 * w2 / a0, w2 / a0, (2.0 * w2 - 2.0) / a0, (1.0 + 2.0 * re + w2) / a0};
}

// Analog w/(s + w) by the same map.
Biquad bilinear_single(double w) {
    const double a0 = 1.0 + w;
    return {w / a0, w / a0, 0.0, (w - 1.0) / a0, 0.0};
}

}  // namespace

std::optional<std::vector<Biquad>> butter_lowpass_sos(int order, double wn) {
    if (order < 1 || order > MAX_ORDER || !(wn > 0.0 && wn < 1.0)) return std::nullopt;
    // Pre-warped so the digital corner lands exactly at wn.
    const double w = std::tan(std::numbers::pi * wn / 2.0);
    std::vector<Biquad> sections;
    sections.reserve(static_cast<size_t>((order + 1) / 2));
    for (int k = 0; k < order / 2; ++k) {
        const double theta = std::numbers::pi * (2.0 * k + order + 1) / (2.0 * order);
        sections.push_back(bilinear_pair(w, w * std::cos(theta)));
    }
    if (order % 2 == 1) sections.push_back(bilinear_single(w));
    return sections;
}

}  // namespace pellisar
