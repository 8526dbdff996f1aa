#pragma once
// Trim Silence: the caller has found the first and last frames above its thresholds
// in a range; the planner cuts what lies outside them, with short linear fades where
// it cut, and moves loops and markers with the audio that stays.

#include <cstdint>
#include <memory>
#include <string>

#include "nodes/edit_commands.h"

namespace pellisar {

class WaveDocument;

// [start, end) (clamped to the file) replaced by its part [first, last_excl) (clamped
// into the range). Where a head or tail was cut, the first or last
// min(micro_frames, kept length) kept frames are multiplied by a linear ramp from 0
// or down to 0 (the tail ramp on top of the head ramp when they overlap). Loop ends
// and markers map into the kept audio: before the range unchanged, after it shifted,
// in the cut head to start, in the cut tail to the kept end; a loop shorter than
// WF_MIN_LOOP_FRAMES afterwards is dropped, markers never are. Selection the kept
// range, cursor its start. Raises std::invalid_argument for start after end or first
// after last_excl. Cost: the fades' frames.
std::shared_ptr<ContentEdit> plan_trim_silence(const WaveDocument& doc, int64_t start, int64_t end, int64_t first,
                                               int64_t last_excl, int64_t micro_frames,
                                               std::string label = "Trim Silence");

}  // namespace pellisar
