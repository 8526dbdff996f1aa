#include "helpers_dsp/eq_kernels.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "common/core_constants.h"

namespace pellisar {

int eq_active_bands(int type_code) {
    switch (type_code) {
        case 0: return 3;
        case 1: return 5;
        default: return 8;
    }
}

Biquad eq_peaking_coeffs(double freq, double q, double gain_db, double rate) {
    const bool usable = std::isfinite(freq) && std::isfinite(q) && std::isfinite(gain_db) &&
                        std::isfinite(rate) && rate > 0.0 && freq > 0.0 && freq < rate / 2.0 &&
                        q > 0.0;
    if (!usable) return {};
    const double gain = std::clamp(gain_db, -EQ_GAIN_LIMIT_DB, EQ_GAIN_LIMIT_DB);
    const double w0 = 2.0 * std::numbers::pi * freq / rate;
    const double big_a = std::pow(10.0, gain / 40.0);
    const double alpha = std::sin(w0) / (2.0 * q);
    const double a0 = 1.0 + alpha / big_a;
    const double cosw = -2.0 * std::cos(w0) / a0;
    return {(1.0 + alpha * big_a) / a0, cosw, (1.0 - alpha * big_a) / a0, cosw,
            (1.0 - alpha / big_a) / a0};
}

std::vector<EqBand> eq_plan_bands(int type_code, std::span<const double> gains, double rate) {
    const auto layout = (type_code >= 0 && type_code <= 2) ? EQ_BAND_TABLE[type_code] : EQ_BAND_TABLE[0];
    const size_t count = std::min<size_t>(static_cast<size_t>(eq_active_bands(type_code)), layout.size());
    std::vector<EqBand> plan;
    for (size_t i = 0; i < count; ++i) {
        const double gain = i < gains.size() ? gains[i] : 0.0;
        if (!std::isfinite(gain) || std::abs(gain) < EQ_GAIN_SKIP_DB) continue;
        const auto [freq, q] = layout[i];
        if (rate > 0.0 && freq >= rate / 2.0) continue;
        plan.push_back({freq, q, gain});
    }
    return plan;
}

void biquad_tdf2_inplace(BlockD& block, const Biquad& coeffs, std::vector<double>& state) {
    if (block.empty()) return;
    const auto needed = static_cast<size_t>(2 * block.channels());
    if (state.size() < needed) state.resize(needed, 0.0);
    for (int64_t c = 0; c < block.channels(); ++c)
        biquad_run(coeffs, block.row(c), block.frames(), state.data() + 2 * c);
}

BlockD biquad_tdf2(ConstBlockView block, const Biquad& coeffs, std::vector<double>& state) {
    if (block.frames <= 0) return BlockD(block.channels, 0);
    BlockD out = BlockD::from(block);
    biquad_tdf2_inplace(out, coeffs, state);
    return out;
}

}  // namespace pellisar
