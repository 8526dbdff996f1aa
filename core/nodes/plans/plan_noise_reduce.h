#pragma once
// Noise Reduction of a range: stationary spectral gating against a captured noise
// profile, over the whole range in one pass (chunked gating would be audible).

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/block.h"
#include "common/cancel_token.h"
#include "nodes/edit_commands.h"
#include "nodes/plan_support/plan_types.h"

namespace pellisar {

// The value keys plan_noise_reduce reads.
inline constexpr const char* NOISE_REDUCE_KEY_AMOUNT = "amount";
inline constexpr const char* NOISE_REDUCE_KEY_FREQ_SMOOTH_HZ = "freq_smooth_hz";
inline constexpr const char* NOISE_REDUCE_KEY_TIME_SMOOTH_MS = "time_smooth_ms";
inline constexpr const char* NOISE_REDUCE_KEY_THRESHOLD = "threshold";
inline constexpr std::array<const char*, 4> NOISE_REDUCE_KEYS = {NOISE_REDUCE_KEY_AMOUNT, NOISE_REDUCE_KEY_FREQ_SMOOTH_HZ, NOISE_REDUCE_KEY_TIME_SMOOTH_MS, NOISE_REDUCE_KEY_THRESHOLD};

class WaveDocument;

// Values: "amount" (0 … 1, default NR_AMOUNT_DEFAULT), "freq_smooth_hz"
// (NR_FREQ_SMOOTH_DEFAULT), "time_smooth_ms" (NR_TIME_SMOOTH_DEFAULT), "threshold" in
// standard deviations (NR_THRESH_DEFAULT).
//
// [start, end) is clamped to the file; an empty range or a profile without frames or
// channels gives the no-op edit. The range is read whole, gated by `noise_reduce`,
// forced to exactly the range's length and confined to `channels` (absent: all); it
// becomes one new segment; loops, markers, selection and cursor stay. Stats "in_peak"
// and "out_peak" of the confined rows. Progress 0.05, 0.15, 0.9, 1.0; the token is
// checked after the read and after the gating (`Cancelled` with `label`). A profile
// whose channel count is neither 1 nor the document's, or a malformed value, raises
// std::invalid_argument before any audio is read. Memory: see estimate_noise_reduction_cost.
std::shared_ptr<ContentEdit> plan_noise_reduce(const WaveDocument& doc, int64_t start, int64_t end, ConstBlockView profile,
                                               const ProcessValues& values, std::string label = "Noise Reduction",
                                               const CancelToken* token = nullptr, const PlanProgress& progress = {},
                                               PlanStats* stats = nullptr,
                                               const std::optional<std::vector<int>>& channels = std::nullopt);

}  // namespace pellisar
