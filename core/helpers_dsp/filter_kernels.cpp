#include "helpers_dsp/filter_kernels.h"

#include <algorithm>
#include <array>
#include <span>
#include <cmath>
#include <numbers>

#include "common/core_constants.h"
#include "helpers_dsp/signal/cascade.h"

namespace pellisar {

namespace {

// One trapezoidal one-pole stage in transposed direct form II: y = b0·x + s; s ← b1·x − a1·y.
struct OnePoleStage {
    struct Coeffs {
        double b0 = 1.0;
        double b1 = 0.0;
        double a1 = 0.0;
    };
    static constexpr int STATE_SIZE = 1;
    template <int C>
    static void step(const Coeffs& k, double (&s)[STATE_SIZE][C], double (&v)[C]) {
        for (int c = 0; c < C; ++c) {
            const double x = v[c];
            const double y = k.b0 * x + s[0][c];
            s[0][c] = k.b1 * x - k.a1 * y;
            v[c] = y;
        }
    }
};

// Stages fused into one pass: a full side (BRACKET_POLES_MAX stages) fits, so the
// Highpass and Lowpass processes make one pass and the EQ's Bracket at most two.
constexpr int FUSED_STAGES = BRACKET_POLES_MAX;
constexpr int MAX_STAGES = 2 * BRACKET_POLES_MAX;

// The high-pass stages then the low-pass stages of the clamped counts as one cascade,
// stage k of a side on column k of that side's state (grown to BRACKET_POLES_MAX per channel).
template <typename Out>
void run_bracket(ConstBlockView in, Out* dst, int64_t dst_stride, double g_hp, int hp_stages, double g_lp,
                 int lp_stages, std::vector<double>& hp_state, std::vector<double>& lp_state) {
    const auto clamp_g = [](double g) { return std::isfinite(g) ? std::clamp(g, 0.0, 1.0) : 0.0; };
    hp_stages = std::clamp(hp_stages, 0, BRACKET_POLES_MAX);
    lp_stages = std::clamp(lp_stages, 0, BRACKET_POLES_MAX);
    const auto needed = static_cast<size_t>(std::max<int64_t>(0, in.channels) * BRACKET_POLES_MAX);
    if (hp_stages > 0 && hp_state.size() < needed) hp_state.resize(needed, 0.0);
    if (lp_stages > 0 && lp_state.size() < needed) lp_state.resize(needed, 0.0);
    std::array<OnePoleStage::Coeffs, MAX_STAGES> coeffs{};
    std::array<double*, MAX_STAGES> state{};
    int count = 0;
    const double hp = clamp_g(g_hp);
    for (int k = 0; k < hp_stages; ++k, ++count) {
        coeffs[count] = {1.0 - hp, -(1.0 - hp), 2.0 * hp - 1.0};
        state[count] = hp_state.data() + k;
    }
    const double lp = clamp_g(g_lp);
    for (int k = 0; k < lp_stages; ++k, ++count) {
        coeffs[count] = {lp, lp, 2.0 * lp - 1.0};
        state[count] = lp_state.data() + k;
    }
    if (count == 0) {
        for (int64_t c = 0; c < in.channels; ++c) {
            const float* src = in.row(c);
            Out* row = dst + c * dst_stride;
            for (int64_t f = 0; f < in.frames; ++f) row[f] = static_cast<Out>(src[f]);
        }
        return;
    }
    cascade::run<OnePoleStage, FUSED_STAGES>(std::span(coeffs).first(count), std::span(state).first(count),
                                             BRACKET_POLES_MAX, in.data, in.stride, dst, dst_stride, in.channels,
                                             in.frames);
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
    BlockD out(block.channels, block.frames);
    run_bracket(block, out.row(0), out.frames(), g_hp, hp_stages, g_lp, lp_stages, hp_state, lp_state);
    return out;
}

void bracket_block_into(ConstBlockView in, BlockView out, double g_hp, int hp_stages, double g_lp, int lp_stages,
                        std::vector<double>& hp_state, std::vector<double>& lp_state) {
    if (in.frames <= 0) return;
    run_bracket(in, out.data, out.stride, g_hp, hp_stages, g_lp, lp_stages, hp_state, lp_state);
}

}  // namespace pellisar
