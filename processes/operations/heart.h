#pragma once
// What a process's heart is: the Qt-free part of a process that plans its edit on a
// document for given values over a range and reports the figures it measured. The
// editor's applier runs it inside a modal job and pushes the edit; the bench driver runs
// the same function on its own document.

#include <string>

#include "nodes/edit_stack.h"
#include "nodes/frame_range.h"
#include "nodes/plan_support/chunk_loop.h"
#include "nodes/plan_support/plan_types.h"
#include "nodes/wave_document.h"

namespace pellisar {

// One run of a heart: the range it plans over, the process values (its parameters'
// keys; a missing key takes its default), the edit's undo label and how the chunked
// planners run (cancel token, progress, scratch).
struct HeartCall {
    FrameRange range;
    ProcessValues values = ProcessValues::object();
    std::string label;
    ChunkedRunArgs run = {};
};

// The planned edit (null when there is nothing to push) and what was measured on the
// way, by name (a normalize's peaks and gains).
struct HeartResult {
    EditCommandPtr edit;
    ProcessValues figures = ProcessValues::object();
};

// The call's run arguments with the planner's statistics going into `stats`.
inline ChunkedRunArgs measured_run(const HeartCall& call, PlanStats& stats) {
    ChunkedRunArgs run = call.run;
    run.stats = &stats;
    return run;
}

// Reads the document only, so it may run on a job thread. Raises Cancelled when the
// call's token is cancelled, and the planners' errors on bad values or ranges.
using Heart = HeartResult (*)(const WaveDocument& doc, const HeartCall& call);

}  // namespace pellisar
