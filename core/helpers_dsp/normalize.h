#pragma once
// Normalize gains from measured peaks.

#include <span>
#include <string_view>
#include <vector>

namespace pellisar {

// Gains that bring `peaks` (one per channel) to `target_lin`. For a peak pk the gain
// is 1.0 when pk ≤ 0 or is not a number (a silent channel is never boosted), 1.0 in
// `NORMALIZE_MODE_CEILING` when pk ≤ target (Ceiling only ever cuts), else target ÷ pk
// (any other mode, in practice `NORMALIZE_MODE_SET`, scales onto the target).
// Linked (`per_channel` false): one gain from the largest peak (1.0 for no peaks),
// which keeps the balance. Per channel: one gain per peak, in order.
std::vector<double> normalize_gains(const std::vector<double>& peaks, double target_lin,
                                    std::string_view mode, bool per_channel);

// The same from the 32-bit peaks of `channel_peaks`, taken as 64-bit.
std::vector<double> normalize_gains(std::span<const float> peaks, double target_lin,
                                    std::string_view mode, bool per_channel);

}  // namespace pellisar
