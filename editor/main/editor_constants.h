#pragma once
// Constants of the editor: its worker pools and the pacing of their results, its timers
// (the update check at launch among them) and the hosted editor's state saving.

#include <cstdint>

namespace pellisar {

// Worker pools of the editor and the throttles of their progress reports.
inline constexpr int JOB_POOL_THREADS = 1;
inline constexpr int SCAN_POOL_THREADS = 1;
inline constexpr double SCAN_PROGRESS_MIN_INTERVAL_S = 0.1;
inline constexpr double JOB_PROGRESS_MIN_INTERVAL_S = 0.05;
inline constexpr int JOB_PROGRESS_STEPS = 1000;  // range of the modal job's progress bar
inline constexpr int LOAD_WAIT_ON_QUIT_MS = 5000;  // longest wait on each pool at unload
inline constexpr int JOB_END_POLL_MS = 10;  // how often a close after a signal looks for its job's end
// The editor's node work per event-loop turn: at least this many new node windows (what a
// person drops by hand opens in one turn) and load or scan ends, then more of either while
// the turn has spent less than its budget; at most so many ends, for the painting each one
// brings after the turn (its window drawn anew, the windows it overlaps drawn again).
inline constexpr int NODE_WINDOWS_PER_TURN = 16;
inline constexpr int WORKER_RESULTS_PER_TURN = 2;
inline constexpr int WORKER_RESULTS_PER_TURN_MAX = 32;
inline constexpr int NODE_WORK_TURN_BUDGET_US = 8000;
// ... and no more of either whose window shows in the view than this, in any turn (a drop
// by hand too): the loop paints each after the turn, a millisecond or more.
inline constexpr int NODE_WORK_IN_VIEW_PER_TURN_MAX = 6;

// The editor's timers, the transport readout's rate before any document, and the name
// given to a selection dragged out into a node of its own.
inline constexpr int UI_TICK_INTERVAL_MS = 33;
inline constexpr int RECORD_POLL_INTERVAL_MS = 50;
inline constexpr int RECORD_FLUSH_MS = 1000;  // a take's pending audio is flushed once it holds this much
inline constexpr std::int64_t SAMPLE_RATE_FALLBACK = 44100;
inline constexpr char SELECTION_NODE_SUFFIX[] = " (selection)";

// The update check runs this long after launch, when asked to check on launch.
inline constexpr int UPDATE_CHECK_LAUNCH_DELAY_MS = 1500;

// Hosted editor: `tool_state` is stored this long after the last change.
inline constexpr int TOOL_STATE_SAVE_DELAY_MS = 5000;

}  // namespace pellisar
