#pragma once
// Marker naming and the fixed rules by which markers and loops follow an edit that
// replaces, keeps or reverses a stretch of audio. Pure functions on lists; none
// raises. Loops shorter than WF_MIN_LOOP_FRAMES after mapping are dropped.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "helpers_dsp/wav_codec/wav_chunks.h"

namespace pellisar {

// True for MARKER_AUTO_PREFIX followed by one or more decimal digits and nothing else.
bool _is_auto_name(std::string_view name);
// The prefix and one more than the highest generated number ("Marker 1" when none);
// numbers of any length.
std::string next_marker_name(const std::vector<Marker>& markers);
// Sorted by frame (ties keep their order), generated names renumbered from 1 in that
// order; other names unchanged; no de-duplication.
std::vector<Marker> renumber_markers(std::vector<Marker> markers);
// (frame, label) per cue in file order; the id stays as the marker's link to the
// file's records about its cue point (Marker::source_cue).
std::vector<Marker> _cues_to_markers(const std::vector<CuePoint>& cues);

// [start, end) replaced by new_len frames: points at or before start stay, at or
// after end move by new_len − (end − start), strictly inside go to start.
std::vector<Marker> shift_markers(const std::vector<Marker>& markers, int64_t start, int64_t end, int64_t new_len);
std::vector<LoopRange> shift_loops(const std::vector<LoopRange>& loops, int64_t start, int64_t end, int64_t new_len);

// Only [keep_start, keep_end) survives, positions relative to keep_start: markers
// outside are dropped; loop ends are clamped into the window, and a loop is kept when
// it is at least 2 frames long and starts before the window's end.
std::vector<Marker> keep_markers(const std::vector<Marker>& markers, int64_t keep_start, int64_t keep_end);
std::vector<LoopRange> keep_loops(const std::vector<LoopRange>& loops, int64_t keep_start, int64_t keep_end);

// [start, end) reversed in place: a marker inside goes to start + end − 1 − f (the
// list is not re-sorted); a loop wholly inside becomes (start + end − loop end,
// start + end − loop start), others stay; loops come back sorted by (start, end).
std::vector<Marker> mirror_markers(const std::vector<Marker>& markers, int64_t start, int64_t end);
std::vector<LoopRange> mirror_loops(const std::vector<LoopRange>& loops, int64_t start, int64_t end);

}  // namespace pellisar
