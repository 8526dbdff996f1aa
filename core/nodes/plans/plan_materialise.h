#pragma once
// A position-dependent transform over a document range (the fades): each chunk is
// handed to the transform with its place in the range and materialised.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "common/block.h"
#include "nodes/edit_commands.h"
#include "nodes/plan_support/chunk_loop.h"

namespace pellisar {

class WaveDocument;

// The chunk, its offset from the range's start and the range's length → a block of
// the chunk's shape.
using RangeTransform = std::function<Block(ConstBlockView chunk, int64_t offset, int64_t length)>;

// Every channel is transformed (`run.channels` and `run.stats` are ignored). An empty
// range gives the no-op edit. Raises std::invalid_argument "{label}: transform changed
// the region shape" when the transform returns another shape, `Cancelled` with `label`.
// Cost: the transform over the range; memory one chunk (default EDIT_CHUNK_FRAMES).
std::shared_ptr<ContentEdit> plan_materialise(const WaveDocument& doc, int64_t start, int64_t end,
                                              const RangeTransform& transform, std::string label,
                                              const ChunkedRunArgs& run = {});

}  // namespace pellisar
