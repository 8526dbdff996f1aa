#pragma once
// Loop edits that write audio at the seam: committing a found loop (with an optional
// equal-power seam blend) and Cross Loop, which crossfades an existing loop's seam so
// the wrap from its end back to its start does not click. Both read and write only the
// frames of their blend, chunk by chunk.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "nodes/edit_commands.h"
#include "nodes/plan_support/plan_types.h"

namespace pellisar {

// The value keys plan_cross_loop reads.
inline constexpr const char* CROSS_LOOP_KEY_MODE = "mode";
inline constexpr const char* CROSS_LOOP_KEY_NUDGE = "nudge";
inline constexpr const char* CROSS_LOOP_KEY_SHAPE = "shape";
inline constexpr const char* CROSS_LOOP_KEY_UNIT = "unit";
inline constexpr const char* CROSS_LOOP_KEY_LENGTH = "length";
inline constexpr std::array<const char*, 5> CROSS_LOOP_KEYS = {CROSS_LOOP_KEY_MODE, CROSS_LOOP_KEY_NUDGE, CROSS_LOOP_KEY_SHAPE, CROSS_LOOP_KEY_UNIT, CROSS_LOOP_KEY_LENGTH};

class WaveDocument;

// Every loop replaced by [loop_start, loop_end). When crossfade_frames > 0 (limited
// to the loop's length and to loop_start), the loop's last xf frames become
// `crossfade_seam` of themselves and the xf frames before loop_start, so the frame
// before the wrap is the one that precedes loop_start. Markers, selection and cursor
// stay. Raises std::invalid_argument for a loop outside the file or shorter than
// WF_MIN_LOOP_FRAMES.
std::shared_ptr<ContentEdit> plan_find_loop(const WaveDocument& doc, int64_t loop_start, int64_t loop_end,
                                            int64_t crossfade_frames = 0, std::string label = "Find Loop");

// Values: "mode" (CROSS_LOOP_PREROLL, default, or CROSS_LOOP_WRAP), "nudge" (move both
// ends to the nearest zero crossings first), "shape" (a FADE_SHAPE_LABELS label; others
// give sine), "unit" (FADE_UNIT_TIME in ms, default, or FADE_UNIT_PERCENT of the loop)
// and "length" (default 0).
//
// n = the wanted length, at most half the loop (and in pre-roll at most the audio
// before it). The loop's last n frames become tail × fall + head × rise; head is the n
// frames before the loop (pre-roll) or the loop's first n frames (wrap). In wrap mode
// the loop then starts n frames later, right after the frames that were blended in,
// so the seam playback crosses is the blended one (the loop keeps at least
// WF_MIN_LOOP_FRAMES). Selection and cursor go to the loop used; markers stay. An
// index outside the loop list gives the no-op edit; n = 0 gives an edit of the nudged
// loop list alone, or the no-op edit. Raises std::invalid_argument for a malformed
// value or a loop that lies outside the file.
std::shared_ptr<ContentEdit> plan_cross_loop(const WaveDocument& doc, int64_t index, const ProcessValues& values,
                                             std::string label = "Cross Loop");

}  // namespace pellisar
