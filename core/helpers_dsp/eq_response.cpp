/*
 * Evaluates the equalizer's transfer function on the unit circle instead of filtering a signal.
 * eq_response_db derives the filter parameters once, from the band plan or, for type code 3, from
 * the clamped cutoffs, then multiplies the complex section responses at each frequency and
 * converts the magnitude to dB. With no planned bands the product stays 1, a flat curve.
 */
#include "helpers_dsp/eq_response.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <stdexcept>

#include "helpers_dsp/decibels.h"
#include "helpers_dsp/eq_kernels.h"
#include "helpers_dsp/filter_kernels.h"

namespace pellisar {

namespace {

using cplx = std::complex<double>;

constexpr double RESPONSE_FLOOR = 1e-12;

// Here zi is z to the power −1. At 0 Hz zi is 1, so a high-pass stage gives 0 and a low-pass stage
// 2g / 2g = 1; at half the rate zi is −1 and the two results swap.
cplx bracket_at(cplx zi, double g_hp, int hp_stages, double g_lp, int lp_stages) {
    const cplx den_hp = 1.0 + (2.0 * g_hp - 1.0) * zi;
    const cplx den_lp = 1.0 + (2.0 * g_lp - 1.0) * zi;
    const cplx h_hp = (1.0 - g_hp) * (1.0 - zi) / den_hp;
    const cplx h_lp = g_lp * (1.0 + zi) / den_lp;
    cplx h = 1.0;
    for (int k = 0; k < hp_stages; ++k) h *= h_hp;
    for (int k = 0; k < lp_stages; ++k) h *= h_lp;
    return h;
}

cplx sections_at(cplx zi, const std::vector<Biquad>& sections) {
    cplx h = 1.0;
    const cplx zi2 = zi * zi;
    for (const auto& s : sections) h *= (s.b0 + s.b1 * zi + s.b2 * zi2) / (1.0 + s.a1 * zi + s.a2 * zi2);
    return h;
}

}  // namespace

std::vector<double> eq_response_db(std::span<const double> freqs, double rate, int type_code,
                                   std::span<const double> gains, double hp_hz, int hp_stages,
                                   double lp_hz, int lp_stages) {
    if (!std::isfinite(rate) || rate <= 0.0) throw std::invalid_argument("sample rate must be positive");
    const bool bracket = type_code == 3;
    double g_hp = 0.0, g_lp = 0.0;
    std::vector<Biquad> sections;
    if (bracket) {
        const auto [hp, lp] = bracket_clamps(hp_hz, lp_hz, rate);
        g_hp = tpt_one_pole_g(hp, rate);
        g_lp = tpt_one_pole_g(lp, rate);
    } else {
        for (const auto& band : eq_plan_bands(type_code, gains, rate))
            sections.push_back(eq_peaking_coeffs(band.freq, band.q, band.gain_db, rate));
    }
    std::vector<double> out;
    out.reserve(freqs.size());
    for (double f : freqs) {
        const cplx zi = std::polar(1.0, -2.0 * std::numbers::pi * f / rate);
        const cplx h = bracket ? bracket_at(zi, g_hp, std::max(hp_stages, 0), g_lp, std::max(lp_stages, 0))
                               : sections_at(zi, sections);
        const double mag = std::abs(h);
        // A NaN or infinite magnitude is replaced by the floor before the conversion, so it cannot
        // reach the returned curve.
        out.push_back(floored_lin_to_db(std::isfinite(mag) ? mag : RESPONSE_FLOOR, RESPONSE_FLOOR));
    }
    return out;
}

}  // namespace pellisar
