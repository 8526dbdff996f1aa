#pragma once
// Gain and bias values that segments apply at read time, and their arithmetic.
// A value is one number for every channel or a list with one number per channel
// (channel 0 first); a list may be shorter or longer than the channel count of the
// block it meets, and the expansion rules below settle that, so a mis-sized list
// never fails at read time.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <utility>
#include <variant>
#include <vector>

namespace pellisar {

// Braces make a list: GainT{0.5} is the one-entry list [0.5] (padded with the role's
// identity on further channels); a number is GainT(0.5), or just 0.5.
class GainT {
public:
    // Implicit on purpose: a number or a list is a gain wherever one is expected.
    GainT(double value) : _value(value) {}
    GainT(std::vector<double> list) : _value(std::move(list)) {}
    GainT(std::initializer_list<double> list) : _value(std::vector<double>(list)) {}

    bool is_list() const { return std::holds_alternative<std::vector<double>>(_value); }
    // The single number; precondition: !is_list().
    double number() const { return std::get<double>(_value); }
    // The entries; precondition: is_list().
    const std::vector<double>& list() const { return std::get<std::vector<double>>(_value); }
    // Entries: 1 for a single number.
    size_t size() const { return is_list() ? list().size() : 1; }
    // Entry i of the value expanded for its role: a single number repeats, a list is
    // padded with `pad` past its end.
    double entry(size_t i, double pad) const;

    bool operator==(const GainT&) const = default;

private:
    std::variant<double, std::vector<double>> _value;
};

// Per-row factors of a gain or bias for a block: one factor for every row, or exactly
// one per row.
struct ChannelFactors {
    bool single = true;
    std::vector<float> values;  // one entry when `single`, else one per row

    float operator[](int64_t row) const { return single ? values[0] : values[static_cast<size_t>(row)]; }
};

// True when the number, or every entry of the list, lies within
// NORMALIZE_UNITY_EPSILON of 1.0.
bool gain_is_unity(const GainT& gain);
// True when the number, or every entry of the list, lies within KILL_DC_EPSILON of 0.0.
bool bias_is_zero(const GainT& bias);

// A single number stays one 32-bit factor; a list becomes exactly `channels` factors:
// its first `channels` entries, padded with `pad` when it is shorter.
ChannelFactors vec_factor(const GainT& value, int64_t channels, double pad);
ChannelFactors gain_factor(const GainT& gain, int64_t channels);  // pad 1.0
ChannelFactors bias_factor(const GainT& bias, int64_t channels);  // pad 0.0

// Composition: two single numbers give a single number; otherwise a list as long as
// the longer operand (a number counts as 1), each operand expanded to that length (a
// list padded with its role's identity, a number repeated) and combined entry by entry.
GainT compose_gain(const GainT& existing, const GainT& next);  // product
GainT compose_bias(const GainT& existing, const GainT& next);  // sum
// A bias multiplied by a later gain: (x·g0 + b0)·g = x·(g0·g) + (b0·g).
GainT scale_bias(const GainT& bias, const GainT& gain);

}  // namespace pellisar
