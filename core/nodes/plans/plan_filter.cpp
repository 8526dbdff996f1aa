/*
 * Runs a caller's block filter over the range chunk by chunk, giving it extra frames on both sides
 * and cutting them off again, so no state passes between chunks.
 */
#include "nodes/plans/plan_filter.h"

#include <algorithm>
#include <optional>
#include <stdexcept>

#include "helpers_dsp/levels.h"
#include "nodes/wave_document.h"

namespace pellisar {

std::shared_ptr<ContentEdit> plan_filter(const WaveDocument& doc, int64_t start, int64_t end, const BlockFilter& filter,
                                         std::string label, int64_t context, const ChunkedRunArgs& run) {
    const std::optional<FrameRange> range = clamp_plan_range(doc, start, end);
    if (!range) return no_op_edit(doc, std::move(label));
    context = std::max<int64_t>(0, context);
    const int64_t frames = doc.frames();
    const ChunkStep step = [&](int64_t a0, int64_t n, bool) {
        // With context 100, a chunk of 1000 frames at 50 reads [0, 1150) and keeps 1000 frames
        // from offset 50.
        const int64_t lo = std::max<int64_t>(0, a0 - context);
        const int64_t hi = std::min(frames, a0 + n + context);
        const Block padded = doc.read(lo, hi);
        const Block filtered = filter(padded);
        // The cut below uses offsets of the padded block, which fit the result only if its shape
        // is unchanged.
        if (filtered.channels() != padded.channels() || filtered.frames() != padded.frames())
            throw std::invalid_argument(label + ": the filter changed the block shape");
        return ChunkResult{.output = Block::copy_of(filtered.view().sub(a0 - lo, n)),
                           .in_peaks = channel_peaks(padded.view().sub(a0 - lo, n))};
    };
    // `label` is copied, not moved, because `step` still refers to it during the loop.
    ChunkLoopSetup setup = loop_setup(run, label, EDIT_CHUNK_FRAMES);
    setup.channels.reset();
    return run_chunk_loop(doc, *range, step, setup);
}

}  // namespace pellisar
