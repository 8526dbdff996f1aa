#pragma once
// Noise Reduction's three pieces: the availability probe, the cost estimate and the
// call into the stationary spectral gate (helpers_dsp/stationary_gate.h).

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "common/block.h"

namespace pellisar {

// (true, "") when the spectral gate can run (its FFT plans can be made), else (false,
// the reason). Probed on each call; never throws. Cost: one small FFT plan.
std::pair<bool, std::string> noise_reduce_available();

// (peak bytes, seconds) of a run over frames × channels at `sample_rate`:
// NR_BASE_BYTES + NR_RAM_MULTIPLIER·frames·channels·4 (whole part), and
// frames / max(1, rate)·NR_SECONDS_PER_AUDIO_SECOND.
std::pair<int64_t, double> estimate_noise_reduction_cost(int64_t frames, int64_t channels, double sample_rate);

// The whole block gated in one pass against `profile` (captured noise, channels by
// frames). A profile with the block's channels is used row for row, a one-row profile
// serves every channel, and one with more rows is cut to the block's first rows; any
// other channel count raises std::invalid_argument with a message for the user. A profile
// without frames or rows gates nothing. The rate and both smoothings are taken as whole
// numbers (fractions dropped); `proportion` is 0..1, `threshold` in standard deviations.
// Returns a 32-bit block of the block's shape. Cost: see SpectralGate, each channel cut into
// parts spread over the cores; memory: the result and a few frames per core.
// `part_done`, when given, is called after each part on the thread that gated it, with
// the parts finished so far and the parts in all; its exception stops the run (no part
// starts after it) and propagates.
using GatePartDone = std::function<void(int64_t done, int64_t parts)>;
Block noise_reduce(ConstBlockView block, ConstBlockView profile, double rate, double proportion,
                   double freq_smooth_hz, double time_smooth_ms, double threshold,
                   const GatePartDone& part_done = {});

}  // namespace pellisar
