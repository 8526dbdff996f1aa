#include "helpers_dsp/filter_kernels.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "common/core_constants.h"

namespace pellisar {

namespace {

// One stage y = b0·x + s; s ← b1·x − a1·y over a row in place.
void one_pole_run(double b0, double b1, double a1, double* x, int64_t n, double& s_ref) {
    double s = s_ref;
    for (int64_t i = 0; i < n; ++i) {
        const double xi = x[i];
        const double yi = b0 * xi + s;
        s = b1 * xi - a1 * yi;
        x[i] = yi;
    }
    s_ref = s;
}

void run_side(BlockD& out, double b0, double b1, double a1, int stages, std::vector<double>& state) {
    const auto needed = static_cast<size_t>(out.channels() * BRACKET_POLES_MAX);
    if (state.size() < needed) state.resize(needed, 0.0);
    for (int64_t c = 0; c < out.channels(); ++c)
        for (int k = 0; k < stages; ++k)
            one_pole_run(b0, b1, a1, out.row(c), out.frames(), state[c * BRACKET_POLES_MAX + k]);
}

}  // namespace

std::pair<double, double> bracket_clamps(double hp_hz, double lp_hz, double rate) {
    const double top = BRACKET_FREQ_LIMIT * rate;
    const double hp = std::min(std::max(hp_hz, BRACKET_HP_MIN_HZ), top);
    const double lp = std::min(std::max(lp_hz, hp), top);
    return {hp, lp};
}

double tpt_one_pole_g(double freq, double rate) {
    const double g = std::tan(std::numbers::pi * freq / rate);
    return g / (1.0 + g);
}

BlockD bracket_block(ConstBlockView block, double g_hp, int hp_stages, double g_lp, int lp_stages,
                     std::vector<double>& hp_state, std::vector<double>& lp_state) {
    if (block.frames <= 0) return BlockD(block.channels, 0);
    BlockD out = BlockD::from(block);
    const auto clamp_g = [](double g) { return std::isfinite(g) ? std::clamp(g, 0.0, 1.0) : 0.0; };
    hp_stages = std::clamp(hp_stages, 0, BRACKET_POLES_MAX);
    lp_stages = std::clamp(lp_stages, 0, BRACKET_POLES_MAX);
    if (hp_stages > 0) {
        const double g = clamp_g(g_hp);
        run_side(out, 1.0 - g, -(1.0 - g), 2.0 * g - 1.0, hp_stages, hp_state);
    }
    if (lp_stages > 0) {
        const double g = clamp_g(g_lp);
        run_side(out, g, g, 2.0 * g - 1.0, lp_stages, lp_state);
    }
    return out;
}

}  // namespace pellisar
