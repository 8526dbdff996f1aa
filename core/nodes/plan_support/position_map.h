#pragma once
// Frame positions carried through an edit that changes the length of the audio:
// loops and markers moved by one mapping of positions.

#include <cstdint>
#include <functional>
#include <vector>

#include "helpers_dsp/wav_codec/wav_chunks.h"

namespace pellisar {

// Where a frame of the document before the edit lands after it.
using PositionMap = std::function<int64_t(int64_t frame)>;

// Both ends mapped; a loop shorter than WF_MIN_LOOP_FRAMES afterwards is dropped.
std::vector<LoopRange> map_loop_ends(const std::vector<LoopRange>& loops, const PositionMap& map);
// Every frame mapped, names and order kept.
std::vector<Marker> map_marker_frames(const std::vector<Marker>& markers, const PositionMap& map);

// [start, end) (start < end) becoming new_len frames: positions at or before start
// stay, at or after end move by new_len − (end − start), and those inside scale to
// start + (p − start) × new_len ÷ (end − start), to the nearest frame (halves to even).
struct StretchMap {
    int64_t start;
    int64_t end;
    int64_t new_len;

    int64_t operator()(int64_t p) const;
};

}  // namespace pellisar
