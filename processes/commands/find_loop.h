#pragma once
// Find Loop: the loop search over the edit range through its card, a preview of the
// found loop (shown on the document without an undo step) and its card "Loop Found",
// whose Use Loop makes it the document's one loop in one undoable step (with an optional
// seam crossfade) and whose Discard puts loops and view back. GUI thread only.

#include <cstdint>

#include "nodes/plan_support/plan_types.h"

namespace pellisar {

class CommandHost;
class WaveDocument;

// The Find Loop card over [a, b); WARN "Find Loop is unavailable: …" without the
// analysis facilities.
void _prompt_find_loop(CommandHost& host, int node_id, int64_t a, int64_t b);
// The search as the modal job "Find Loop"; the preview follows on the next turn of the
// event loop.
void _apply_find_loop(CommandHost& host, int node_id, int64_t a, int64_t b, const ProcessValues& values);
// Shows [loop_start, loop_end) on the node's document and asks Use Loop or Discard.
void _preview_found_loop(CommandHost& host, int node_id, int64_t loop_start, int64_t loop_end, bool crossfade);

// True (after INFO "Find Loop: choose Use Loop or Discard before saving.") while a found
// loop is previewed on `doc`, so a loop the user has not taken never reaches its file.
bool refuse_save_during_loop_preview(const CommandHost& host, const WaveDocument& doc);

}  // namespace pellisar
