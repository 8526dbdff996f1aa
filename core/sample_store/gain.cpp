/*
 * Combines per-channel gains and biases in double precision and narrows them to 32-bit factors
 * only when a block needs them. Each operation comes down to expanding its operands with the
 * identity of their role, 1 for a gain and 0 for a bias, and working entry by entry.
 */
#include "sample_store/gain.h"

#include <algorithm>
#include <cmath>

#include "common/core_constants.h"

namespace pellisar {
namespace {

// An empty list passes for any target, and a NaN entry fails, since its comparison is false.
bool every_entry_near(const GainT& value, double target, double epsilon) {
    const auto near = [&](double v) { return std::fabs(v - target) <= epsilon; };
    if (!value.is_list()) return near(value.number());
    return std::all_of(value.list().begin(), value.list().end(), near);
}

// Combines two values entry by entry after expanding each for its role.
template <class Op>
GainT combine(const GainT& a, double pad_a, const GainT& b, double pad_b, Op op) {
    // Two numbers must stay a number: it repeats on every channel, while a one-entry list would be
    // padded after the first.
    if (!a.is_list() && !b.is_list()) return op(a.number(), b.number());
    const size_t n = std::max(a.size(), b.size());
    std::vector<double> out(n);
    for (size_t i = 0; i < n; ++i) out[i] = op(a.entry(i, pad_a), b.entry(i, pad_b));
    return out;
}

}  // namespace

double GainT::entry(size_t i, double pad) const {
    if (!is_list()) return number();
    const auto& l = list();
    return i < l.size() ? l[i] : pad;
}

bool gain_is_unity(const GainT& gain) { return every_entry_near(gain, 1.0, NORMALIZE_UNITY_EPSILON); }

bool bias_is_zero(const GainT& bias) { return every_entry_near(bias, 0.0, KILL_DC_EPSILON); }

ChannelFactors vec_factor(const GainT& value, int64_t channels, double pad) {
    if (!value.is_list()) return {true, {static_cast<float>(value.number())}};
    // A negative channel count gives no factors. For 2 channels, [0.5] as a gain becomes 0.5 and
    // 1.
    ChannelFactors f{false, std::vector<float>(static_cast<size_t>(std::max<int64_t>(channels, 0)))};
    for (size_t c = 0; c < f.values.size(); ++c) f.values[c] = static_cast<float>(value.entry(c, pad));
    return f;
}

ChannelFactors gain_factor(const GainT& gain, int64_t channels) { return vec_factor(gain, channels, 1.0); }

ChannelFactors bias_factor(const GainT& bias, int64_t channels) { return vec_factor(bias, channels, 0.0); }

GainT compose_gain(const GainT& existing, const GainT& next) {
    return combine(existing, 1.0, next, 1.0, [](double a, double b) { return a * b; });
}

GainT compose_bias(const GainT& existing, const GainT& next) {
    return combine(existing, 0.0, next, 0.0, [](double a, double b) { return a + b; });
}

// Each operand has its own padding: bias [0.1, 0.2] with gain [2] gives [0.2, 0.2].
GainT scale_bias(const GainT& bias, const GainT& gain) {
    return combine(bias, 0.0, gain, 1.0, [](double b, double g) { return b * g; });
}

}  // namespace pellisar
