#include "helpers_dsp/filter_kernels.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "common/core_constants.h"

namespace pellisar {

namespace {

// Stages stage by stage: y = b0·x + s; s ← b1·x − a1·y, over a row in place. All
// stages run in one pass, each sample through every stage in turn: the stages' state
// chains are independent, so the processor overlaps them instead of waiting on one
// stage's chain per pass. The arithmetic per stage is unchanged.
template <int Stages>
void one_pole_cascade(double b0, double b1, double a1, double* x, int64_t n, double* state) {
    double s[Stages];
    for (int k = 0; k < Stages; ++k) s[k] = state[k];
    for (int64_t i = 0; i < n; ++i) {
        double v = x[i];
        for (int k = 0; k < Stages; ++k) {
            const double y = b0 * v + s[k];
            s[k] = b1 * v - a1 * y;
            v = y;
        }
        x[i] = v;
    }
    for (int k = 0; k < Stages; ++k) state[k] = s[k];
}

void run_cascade(double b0, double b1, double a1, double* x, int64_t n, double* state, int stages) {
    switch (stages) {
        case 1: return one_pole_cascade<1>(b0, b1, a1, x, n, state);
        case 2: return one_pole_cascade<2>(b0, b1, a1, x, n, state);
        case 3: return one_pole_cascade<3>(b0, b1, a1, x, n, state);
        case 4: return one_pole_cascade<4>(b0, b1, a1, x, n, state);
        case 5: return one_pole_cascade<5>(b0, b1, a1, x, n, state);
        case 6: return one_pole_cascade<6>(b0, b1, a1, x, n, state);
        case 7: return one_pole_cascade<7>(b0, b1, a1, x, n, state);
        case 8: return one_pole_cascade<8>(b0, b1, a1, x, n, state);
        default: return;
    }
}

void run_side(BlockD& out, double b0, double b1, double a1, int stages, std::vector<double>& state) {
    static_assert(BRACKET_POLES_MAX == 8, "run_cascade handles up to 8 stages");
    const auto needed = static_cast<size_t>(out.channels() * BRACKET_POLES_MAX);
    if (state.size() < needed) state.resize(needed, 0.0);
    for (int64_t c = 0; c < out.channels(); ++c)
        run_cascade(b0, b1, a1, out.row(c), out.frames(), state.data() + c * BRACKET_POLES_MAX, stages);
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
