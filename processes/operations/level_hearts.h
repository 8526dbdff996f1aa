#pragma once
// The hearts of the level, trim and format processes: Gain, Kill DC, Trim Silence and
// Convert, with the measurements they make on the way (the per-channel means, the
// edges of the audible part). Lazy where they can be: Gain and Kill DC change segment
// metadata only; their scans stream the range in chunks. Qt-free.

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "operations/heart.h"

namespace pellisar {

inline constexpr double TRIM_MICRO_FADE_MS = 5.0;  // the edge fades where Trim Silence cuts

// Gain: "gain_db" (0 when absent) as a lazy gain over the call's range, on the call's
// channels only (`run.channels`; absent: all). Figures: "gain" (linear).
HeartResult gain_heart(const WaveDocument& doc, const HeartCall& call);

// The per-channel mean of [start, end) (clamped to the file) in double precision, read
// in chunks of EDIT_CHUNK_FRAMES; Cancelled "Kill DC" before a chunk. An empty range
// gives zeros.
std::vector<double> scan_means(const WaveDocument& doc, int64_t start, int64_t end, const CancelToken* token = nullptr,
                               const PlanProgress& progress = {});

// Kill DC: the negated means added lazily over the range; channels outside
// `run.channels` count as 0 and keep their offset. Figures: "means" (one per channel,
// 0 outside the channels). The edit is null when every offset is within
// KILL_DC_EPSILON of 0.
HeartResult kill_dc_heart(const WaveDocument& doc, const HeartCall& call);

// The audible part [first, last_excl) of [start, end): from the outside in, the first
// frame whose loudest channel is strictly above the start threshold (linear) and one
// past the last strictly above the end threshold, each end searched only when wanted
// (else it stays at the range's edge) and read only as far as its edge. Nothing above
// a threshold, or edges that cross, give nothing. Cancelled "Trim Silence".
std::optional<std::pair<int64_t, int64_t>> scan_trim_bounds(const WaveDocument& doc, int64_t start, int64_t end,
                                                            double start_threshold, double end_threshold,
                                                            bool want_start, bool want_end,
                                                            const CancelToken* token = nullptr,
                                                            const PlanProgress& progress = {});

// Trim Silence over the range with "trim_start", "trim_end" (true when absent),
// "start_threshold_db" and "end_threshold_db" (-60 when absent). Figures: "found"
// (whether anything rose above the thresholds), "first" and "last_excl". The edit is
// null when nothing was found or nothing would be cut.
HeartResult trim_silence_heart(const WaveDocument& doc, const HeartCall& call);

// Convert of the whole document: "sample_rate" ("Keep" or the rate as text) and
// "bit_depth" ("Keep", "8-bit", "16-bit", "24-bit", "32-bit float"), "dither" (true
// when absent). The edit is null when neither would change.
HeartResult convert_heart(const WaveDocument& doc, const HeartCall& call);
// The rate and depth a Convert's values ask for (absent: keep).
std::optional<int64_t> convert_target_rate(const ProcessValues& values);
std::optional<int> convert_target_bits(const ProcessValues& values);

}  // namespace pellisar
