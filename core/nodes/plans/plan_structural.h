#pragma once
// The structural planners: trim, replace (cut, delete, paste over), lazy gain and
// DC offset, reverse. Segment-list operations only: their cost grows with the number
// of segments, never with the audio's length, and no sample is read or written. Each
// returns one ContentEdit and never pushes it; an empty range gives the no-op edit.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "nodes/edit_commands.h"
#include "sample_store/gain.h"
#include "sample_store/segment.h"

namespace pellisar {

class WaveDocument;

// Only [keep_start, keep_end) survives (clamped to the file; an inverted window
// keeps nothing); loops and markers follow the keep rule; selection (0, kept
// length), cursor 0.
std::shared_ptr<ContentEdit> plan_trim(const WaveDocument& doc, int64_t keep_start, int64_t keep_end,
                                       std::string label = "Trim to Selection");

// [start, end) (clamped to the file) replaced by `segments`; loops and markers follow
// the shift rule; selection (start, start + inserted length), cursor start. Raises
// std::invalid_argument for start after end or a segment whose channel count is not
// the document's.
std::shared_ptr<ContentEdit> plan_replace(const WaveDocument& doc, int64_t start, int64_t end,
                                          std::vector<Segment> segments, std::string label);

// `gain` (scalar or per channel, as `channel_values` gives it) composed onto the
// range, an existing offset scaled with it; nothing else changes.
std::shared_ptr<ContentEdit> plan_gain(const WaveDocument& doc, int64_t start, int64_t end, const GainT& gain,
                                       std::string label);

// `bias` added to the range's offset; nothing else changes.
std::shared_ptr<ContentEdit> plan_bias(const WaveDocument& doc, int64_t start, int64_t end, const GainT& bias,
                                       std::string label);

// The range reversed lazily on every channel, labelled "Reverse"; loops and markers
// follow the mirror rule; selection and cursor stay.
std::shared_ptr<ContentEdit> plan_reverse(const WaveDocument& doc, int64_t start, int64_t end);

}  // namespace pellisar
