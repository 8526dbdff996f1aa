#pragma once
// What the Noise Reduction command checks before its card opens: that the spectral gate
// can run, that the node holds a captured noise profile, and, for a long range, that the
// user accepts the memory and time it will cost.

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include <QString>

#include "commands/process_operations.h"

namespace pellisar {

class CommandHost;
struct CommandNode;

// Ranges longer than this many seconds ask before Noise Reduction runs over them.
inline constexpr double NR_WARN_SECONDS = 600.0;

// Whether the spectral gate can run: (true, "") or (false, its reason).
using NoiseReductionProbe = std::function<std::pair<bool, std::string>()>;

// The cost question's text for `frames` frames of `channels` at `sample_rate`.
QString noise_reduction_cost_message(int64_t frames, int64_t channels, int64_t sample_rate);

// Runs the checks over [a, b) and opens the Noise Reduction card when they pass (after
// the cost question when the range is longer than NR_WARN_SECONDS) through `open_card`.
void check_then_open_noise_reduction(CommandHost& host, const CommandNode& node, int64_t a, int64_t b,
                                     const NoiseReductionProbe& probe,
                                     const CardOpener& open_card = card_key_opener);

}  // namespace pellisar
