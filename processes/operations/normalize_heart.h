#pragma once
// The normalize heart: the per-channel peaks of a range, measured chunk by chunk, and
// the lazy gain that brings them onto the target.

#include <cstdint>
#include <vector>

#include "operations/heart.h"

namespace pellisar {

// Value keys: the target in dBFS (0.0 when absent), the mode ("Set to" or "Ceiling";
// "Set to" when absent) and whether each channel gets its own gain (false: linked).
inline constexpr const char* NORMALIZE_HEART_KEY_TARGET_DB = "target_db";
inline constexpr const char* NORMALIZE_HEART_KEY_MODE = "mode";
inline constexpr const char* NORMALIZE_HEART_KEY_PER_CHANNEL = "per_channel";
// Figures: the measured peaks (linear, one per channel) and the gains applied.
inline constexpr const char* NORMALIZE_FIGURE_PEAKS = "peaks";
inline constexpr const char* NORMALIZE_FIGURE_GAINS = "gains";

// The largest |sample| of each channel over [start, end) (clamped to the file), read in
// chunks of EDIT_CHUNK_FRAMES; a cancelled token raises Cancelled "Normalize" before a
// chunk, and `progress` hears the fraction done after each.
std::vector<float> scan_peaks(const WaveDocument& doc, int64_t start, int64_t end, const CancelToken* token = nullptr,
                              const PlanProgress& progress = {});

// The gain edit over the call's range (clamped to the file) with the label of the call;
// its figures hold the peaks and the gains.
HeartResult normalize_heart(const WaveDocument& doc, const HeartCall& call);

}  // namespace pellisar
