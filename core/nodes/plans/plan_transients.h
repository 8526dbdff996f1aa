#pragma once
// Transient detection: the frames where a sound starts in a range, and optionally
// where it ends, measured against the range's own peak. Returns frames, not an edit;
// the editor turns them into markers.

#include <array>
#include <cstdint>
#include <vector>

#include "common/cancel_token.h"
#include "common/core_constants.h"
#include "nodes/plan_support/plan_types.h"

namespace pellisar {

// The value keys detect_transient_frames reads.
inline constexpr const char* TRANSIENTS_KEY_ATTACK_PCT = "attack_pct";
inline constexpr const char* TRANSIENTS_KEY_RELEASE_PCT = "release_pct";
inline constexpr const char* TRANSIENTS_KEY_MIN_LEVEL_PCT = "min_level_pct";
inline constexpr const char* TRANSIENTS_KEY_MIN_DURATION_MS = "min_duration_ms";
inline constexpr const char* TRANSIENTS_KEY_MARK_ENDS = "mark_ends";
inline constexpr std::array<const char*, 5> TRANSIENTS_KEYS = {TRANSIENTS_KEY_ATTACK_PCT, TRANSIENTS_KEY_RELEASE_PCT, TRANSIENTS_KEY_MIN_LEVEL_PCT, TRANSIENTS_KEY_MIN_DURATION_MS, TRANSIENTS_KEY_MARK_ENDS};

class WaveDocument;

// Values: "attack_pct" (onset sensitivity, default DETECT_ATTACK_DEFAULT), "release_pct"
// (end sensitivity, DETECT_RELEASE_DEFAULT), "min_level_pct" (of the range's peak,
// clamped to 0.1 … 100, DETECT_MIN_LEVEL_DEFAULT), "min_duration_ms" (spacing of the
// returned frames, DETECT_MIN_DURATION_DEFAULT), "mark_ends" (default false).
//
// [start, end) is clamped to the file. Two passes in chunks of `chunk` frames: the
// range's peak (progress 0 … 0.5), then the envelopes with one state and the onset and
// quiet flags carried across chunk seams (0.5 … 1). A frame is an onset when its level
// is above the minimum bar and its rise above the attack bar, quiet when its level is
// below the release bar; starts are frames where onset turns on, ends (with
// "mark_ends") frames where quiet turns on, the range counting as quiet before its
// first frame. Starts and ends are merged, sorted and debounced: a frame survives only
// at least min_duration_ms after the last survivor. The envelopes lag the audio, so a
// start is found a few frames into its sound; each surviving start then steps back to
// where its attack begins: the frame after the fast envelope's last point at its floor
// (DETECT_ENV_FLOOR: digital silence) before the detection, and with `snap` further to
// the last rising zero crossing of the mono mix at or before that (a sample at or below
// 0 followed by one at or above 0, within WF_ZERO_CROSS_WINDOW frames). A start steps
// back only across its own attack: it stays where it was detected when the range shows
// no such floor since the frame detected before it (no silence parts the two sounds, or
// the take's noise floor never falls to silence), and when the sound that left the floor
// held its level before this one rose over it (a take that opens on a zero or near-zero
// sample or a fade-in into its noise floor, a quiet sound before the hit): since the
// floor, the ratio of the fast envelope's recent peak to its average, which only falls
// while one attack levels off, climbed 6 dB over its lowest again. No frame moves before
// the one placed before it nor before `start`, and ends never move. Sorted, distinct
// document frames; empty for an empty or silent range. The token is checked before
// every chunk of both passes (`Cancelled` "Detect Transients"); a malformed value
// raises std::invalid_argument.
// Cost: two reads of the range, one chunk in memory, an exponential per frame from a
// floor until the climb, and with `snap` a read of at most WF_ZERO_CROSS_WINDOW + 2
// frames per start.
std::vector<int64_t> detect_transient_frames(const WaveDocument& doc, int64_t start, int64_t end,
                                             const ProcessValues& values, const CancelToken* token = nullptr,
                                             const PlanProgress& progress = {},
                                             int64_t chunk = EDIT_CHUNK_FRAMES, bool snap = false);

}  // namespace pellisar
