#pragma once
// A stateless, shape-keeping filter over a document range (Kill Hiss, Symmetrize
// Phase): every chunk is read with context on both sides, filtered whole, and only
// its own frames are kept, so the range's edges come out as if the whole file had
// been filtered.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "common/block.h"
#include "common/core_constants.h"
#include "nodes/edit_commands.h"
#include "nodes/plan_support/chunk_loop.h"

namespace pellisar {

class WaveDocument;

// Block in, block of the same shape out.
using BlockFilter = std::function<Block(ConstBlockView block)>;

// Every channel is filtered (`run.channels` is ignored). Each chunk [a0, a0 + n) reads
// [max(0, a0 − context), min(frames, a0 + n + context)). Stats "in_peak" and
// "out_peak" of the kept frames. An empty range gives the no-op edit. Raises
// std::invalid_argument "{label}: the filter changed the block shape" when the filter
// returns another shape, `Cancelled` with `label`. Cost: the filter over each chunk
// and its context; memory one padded chunk (default EDIT_CHUNK_FRAMES).
std::shared_ptr<ContentEdit> plan_filter(const WaveDocument& doc, int64_t start, int64_t end, const BlockFilter& filter,
                                         std::string label, int64_t context = FILTER_CONTEXT_FRAMES,
                                         const ChunkedRunArgs& run = {});

}  // namespace pellisar
