/*
 * Runs a caller's function over a clamped document range through the shared chunk loop, whose step
 * reads, transforms and shape-checks one chunk at a time.
 */
#include "nodes/plans/plan_materialise.h"

#include <optional>
#include <stdexcept>

#include "common/core_constants.h"
#include "nodes/wave_document.h"

namespace pellisar {

std::shared_ptr<ContentEdit> plan_materialise(const WaveDocument& doc, int64_t start, int64_t end,
                                              const RangeTransform& transform, std::string label,
                                              const ChunkedRunArgs& run) {
    const std::optional<FrameRange> range = clamp_plan_range(doc, start, end);
    if (!range) return no_op_edit(doc, std::move(label));
    const ChunkStep step = [&](int64_t pos, int64_t n, bool) {
        const Block chunk = doc.read(pos, pos + n);
        // Offsets count from the clamped start: for a range of [1000, 5000), the chunk at 3000
        // gets offset 2000 of length 4000.
        ChunkResult result{.output = transform(chunk, pos - range->start, range->length())};
        if (result.output.channels() != chunk.channels() || result.output.frames() != n)
            throw std::invalid_argument(label + ": transform changed the region shape");
        return result;
    };
    ChunkLoopSetup setup = loop_setup(run, label, EDIT_CHUNK_FRAMES);
    // Drops the channel choice and stats that `run` may have brought into the setup.
    setup.channels.reset();
    setup.stats = nullptr;
    return run_chunk_loop(doc, *range, step, setup);
}

}  // namespace pellisar
