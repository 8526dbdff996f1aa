#pragma once
// The Qt-free parts of the loop, transient and marker processes: the Cross Loop plan with
// the figures its log line names, the loop search over a range, the transient search and
// the marker list it leads to. Each reads the document only, so the searches may run on
// a job thread; the marker lists are built on the GUI thread from the document's list.

#include <cstdint>
#include <string>
#include <vector>

#include "helpers_dsp/wav_codec/wav_chunks.h"
#include "operations/heart.h"

namespace pellisar {

// Cross Loop of the first loop equal to call.range. Figures: "index" (-1: no such loop,
// no edit), "refused" ("at_start": pre-roll of a loop at frame 0; "no_frames": the
// crossfade comes to 0 frames and no nudge moved the loop; empty: an edit, which with a
// crossfade of 0 frames only moves the loop), and for an edit "used", "wanted" and
// "limit" in frames (measured on the loop after any nudge), "half" (the limit is half
// the loop), "nudged" (the points moved) with "start" and "end" of the loop as it
// stands after the edit.
HeartResult cross_loop_heart(const WaveDocument& doc, const HeartCall& call);

// The loop search over call.range with the Find Loop card's values ("ignore_start_pct"
// and "ignore_tail_pct" as labels like "20%", "min_loop_ms", "quality"). No edit;
// figures "start", "end" (document frames), "trimmed", "window", "hop". Raises
// LoopSearchError with the user's message when nothing can be found.
HeartResult find_loop_heart(const WaveDocument& doc, const HeartCall& call);
// The whole number of a percent label ("20%" gives 20); `fallback` when it is none.
double percent_label_value(const ProcessValues& value, double fallback);

// The onset (and with "mark_ends" end) frames of call.range; with `snap` each onset at
// the rising zero crossing at or before its attack.
std::vector<int64_t> transient_frames(const WaveDocument& doc, const HeartCall& call, bool snap = false);

// The marker list that `found` frames give `markers`: with `replace` the markers inside
// [range.start, range.end) go first; each frame no kept or added marker stands on gets a
// generated name; renumbered.
struct TransientMarkers {
    std::vector<Marker> markers;
    int64_t added = 0;
    int64_t removed = 0;  // markers of the range dropped by `replace`
};
TransientMarkers transient_markers(const std::vector<Marker>& markers, const std::vector<int64_t>& found,
                                   FrameRange range, bool replace);

// Both steps on one document, as the bench runs it: the search, then the SetMarkers
// edit (null when nothing changes). Figures "found", "added", "removed".
HeartResult detect_transients_heart(const WaveDocument& doc, const HeartCall& call);

}  // namespace pellisar
