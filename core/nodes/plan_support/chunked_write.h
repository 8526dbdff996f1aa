#pragma once
// New audio of a plan made chunk by chunk and materialised as one run: memory holds
// one chunk at a time whatever the run's length, and a run larger than
// MATERIALIZE_RAM_BYTES lands in the document's scratch store as one segment rather
// than as many memory blocks.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/block.h"
#include "common/cancel_token.h"
#include "common/core_constants.h"
#include "nodes/plan_support/plan_types.h"
#include "sample_store/scratch_space.h"
#include "sample_store/segment.h"

namespace pellisar {

class WaveDocument;

// Frames [pos, pos + count) of the run, as a block of the run's channel count.
using ChunkMaker = std::function<Block(int64_t pos, int64_t count)>;

// Sees each chunk of a run on the thread that stores it, just before it is stored.
using ChunkObserver = std::function<void(ConstBlockView chunk)>;

struct RunOptions {
    int64_t chunk_frames = EDIT_CHUNK_FRAMES;
    const CancelToken* token = nullptr;  // checked before every chunk
    std::string label;                   // the text `Cancelled` carries
    PlanProgress progress;               // called after every chunk
    ScratchFactory scratch;              // empty: the document's own
    ChunkObserver stored;                // optional; calls come in chunk order, one at a time
    // Optional: takes back each chunk once it is in the scratch store (never one that
    // stays in memory as the run's own), on the storing thread.
    std::function<void(Block)> recycle;
};

// The segments of a run of `frames` frames of `channels` rows, made by `make_chunk`
// over consecutive chunks and materialised with `options.scratch` (by default the
// document's scratch factory).
// Raises `Cancelled`, std::logic_error when a chunk has another shape than asked,
// and whatever the store raises. Cost: the run's frames, one chunk in memory.
std::vector<Segment> write_run(const WaveDocument& doc, int channels, int64_t frames, const ChunkMaker& make_chunk,
                               const RunOptions& options = {});

}  // namespace pellisar
