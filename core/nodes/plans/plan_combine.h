#pragma once
// Combine: incoming audio (the clipboard, a selection dragged from another document)
// joined into a document at a frame: mixed, replacing, crossfading or inserted, with
// automatic channel layout or an explicit routing. Run by the editor as a modal job.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/cancel_token.h"
#include "nodes/edit_commands.h"
#include "nodes/plan_support/plan_types.h"
#include "sample_store/segment.h"

namespace pellisar {

// The value keys plan_combine reads.
inline constexpr const char* COMBINE_KEY_MODE = "mode";
inline constexpr const char* COMBINE_KEY_MAPPING = "mapping";
inline constexpr const char* COMBINE_KEY_DST_GAIN_DB = "dst_gain_db";
inline constexpr const char* COMBINE_KEY_SRC_GAIN_DB = "src_gain_db";
inline constexpr const char* COMBINE_KEY_SHAPE = "shape";
inline constexpr std::array<const char*, 5> COMBINE_KEYS = {COMBINE_KEY_MODE, COMBINE_KEY_MAPPING, COMBINE_KEY_DST_GAIN_DB, COMBINE_KEY_SRC_GAIN_DB, COMBINE_KEY_SHAPE};

class WaveDocument;

// Values: "mode" (COMBINE_MIX, COMBINE_REPLACE, COMBINE_CROSSFADE, COMBINE_INSERT;
// other text mixes; default mix), "mapping" (absent: automatic layout; else one
// destination channel per source channel, −1 drops it), "dst_gain_db" and
// "src_gain_db" (default 0), "shape" (fade shape key of the crossfade, default
// "linear").
//
// `at` is clamped into [0, frames]; an incoming length of 0 gives the no-op edit.
// A source at another rate is resampled (polyphase), then laid out on the document's
// channels. Insert splices the source segments themselves when rate and channels
// match and there is no mapping (no audio copied), else the routed audio; loops and
// markers shift; stats "frames". The other modes write the combined audio over
// [at, at + incoming length), growing the document past its end; with a mapping only
// the destinations it names change; loops and markers stay; stats "frames", "peak"
// (not limited) and "grew". Selection (at, at + incoming length); cursor stays.
//
// Works in chunks of EDIT_CHUNK_FRAMES: `token` is checked before every chunk
// (raising `Cancelled` with `label`), `progress` called after each, and memory holds
// one chunk of incoming and document audio at a time; the result is materialised as
// one run (in memory up to MATERIALIZE_RAM_BYTES, in the document's scratch beyond).
// Raises std::invalid_argument, before anything is written, for a source rate or
// channel count below 1, a segment of another channel count, or a malformed value.
std::shared_ptr<ContentEdit> plan_combine(const WaveDocument& doc, int64_t at, const std::vector<Segment>& segments,
                                          int64_t source_rate, int source_channels, const ProcessValues& values,
                                          std::string label = "Combine", const CancelToken* token = nullptr,
                                          const PlanProgress& progress = {}, PlanStats* stats = nullptr);

}  // namespace pellisar
