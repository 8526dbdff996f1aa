#pragma once
// The chunk loop every chunked filter planner shares: the range clamped, the optional
// warm-up of recursive state, then chunk by chunk the cancel check, the read, the
// kernel chain, the channel confinement, the peak statistics, the materialising and
// the progress, and last the splice into one ContentEdit. Memory holds one chunk.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/block.h"
#include "common/block_recycler.h"
#include "common/cancel_token.h"
#include "nodes/edit_commands.h"
#include "nodes/frame_range.h"
#include "nodes/plan_support/plan_types.h"
#include "sample_store/scratch_space.h"

namespace pellisar {

class WaveDocument;

// How a chunked planner runs. The editor passes the document's selected channels;
// planners that act on every channel (plan_filter, plan_materialise) ignore them.
// A job that plans on another thread passes the document's `scratch_factory()`,
// taken on the GUI thread, and hands the planner the document as const.
struct ChunkedRunArgs {
    std::optional<int64_t> chunk = std::nullopt;  // frames per chunk (at least 1); absent: the planner's default
    const CancelToken* token = nullptr;           // polled before every chunk
    PlanProgress progress = {};                   // fraction 0 … 1 after every chunk
    PlanStats* stats = nullptr;                   // filled in place when the run succeeds
    std::optional<std::vector<int>> channels = std::nullopt;  // absent: every channel
    ScratchFactory scratch = {};                  // where a large result spills; empty: the document's own
};

// A kernel chain over one chunk: writes what it makes of `in` (32-bit, converted once)
// into `out`, of the same shape, which may be `in`'s own rows. It carries its own state
// from call to call.
using ChunkChain = std::function<void(ConstBlockView in, BlockView out)>;

// One chunk's result, per channel the largest |sample| of its unprocessed frames, and
// those frames themselves when the loop asked for them (to confine the result).
struct ChunkResult {
    Block output = {};
    std::vector<float> in_peaks = {};
    Block unprocessed = {};
    // Where the step takes its blocks from: the loop gives `output` back there once it
    // is stored. Absent: the output is the loop's to drop.
    std::shared_ptr<BlockRecycler> recycler = {};
};
// Processes document frames [pos, pos + count); keeps the unprocessed frames in the
// result only when `keep_unprocessed` is set.
using ChunkStep = std::function<ChunkResult(int64_t pos, int64_t count, bool keep_unprocessed)>;

// What the loop does besides running the step.
struct ChunkLoopSetup {
    std::string label;                 // of the edit and of `Cancelled`
    int64_t chunk = 1;                 // frames per chunk
    const CancelToken* token = nullptr;
    PlanProgress progress = {};        // receives pos / total
    PlanStats* stats = nullptr;        // gets in_peak and out_peak of the changed rows when set
    std::optional<std::vector<int>> channels = std::nullopt;  // confinement; absent: none
    ScratchFactory scratch = {};       // empty: the document's own
};

// The loop set-up of a planner's run arguments: its chunk (or `default_chunk`), token,
// progress, statistics, channels and scratch, under `label`.
ChunkLoopSetup loop_setup(const ChunkedRunArgs& run, std::string label, int64_t default_chunk);

// [max(0, start), min(frames, end)), or std::nullopt when that holds no frame.
std::optional<FrameRange> clamp_plan_range(const WaveDocument& doc, int64_t start, int64_t end);

// The edit that changes nothing, labelled `label`; still an undo step when pushed.
std::shared_ptr<ContentEdit> no_op_edit(const WaveDocument& doc, std::string label);

// Runs `chain` over the min(warmup_frames, start) frames before `start` and drops
// the output, so the chain's state enters the range as if the file had run through
// it. Nothing is read at the document's start. Cost: one read and run of the warm-up.
void warm_up(const WaveDocument& doc, int64_t start, int64_t warmup_frames, const ChunkChain& chain);

// The step that reads [pos, pos + count) and runs `chain` on it, in place unless the
// unprocessed frames are to be kept. The chunk after it (of the same length, cut at
// the content's end) is read on a helper thread meanwhile, from the content the
// document holds when the step is made. The chunks are read into blocks the loop gives
// back once stored, so a pass takes a few blocks, not one per chunk.
ChunkStep chain_step(const WaveDocument& doc, ChunkChain chain);

// The loop over `range` and the edit with the range replaced by its result; loops,
// markers, selection and cursor stay. Stats "in_peak" and "out_peak" are taken over
// the rows the edit changes: the setup's channels, every channel when it names none.
// Raises `Cancelled` with the label, and std::logic_error when a step's output has
// another shape than its count; store errors propagate. Cost: one step per chunk, one chunk in memory.
std::shared_ptr<ContentEdit> run_chunk_loop(const WaveDocument& doc, FrameRange range, const ChunkStep& step,
                                            const ChunkLoopSetup& setup);

// `progress` mapped onto [base, 1]: base + (1 − base)·fraction. Empty stays empty.
PlanProgress progress_from(const PlanProgress& progress, double base);

}  // namespace pellisar
