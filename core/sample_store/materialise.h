#pragma once
// New audio enters the model here: a planar block becomes one segment over a new
// memory store (small blocks) or over frames appended to a document's scratch store.
//
// Memory stays bounded across a run: a chunked process that materialises chunk by
// chunk passes the size of the whole run (`run_bytes`), or uses `RunMaterialiser`,
// so that every chunk of a run larger than MATERIALIZE_RAM_BYTES goes to scratch
// instead of leaving one memory block per chunk behind.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "common/block.h"
#include "sample_store/scratch_space.h"
#include "sample_store/scratch_store.h"
#include "sample_store/segment.h"

namespace pellisar {

// Bytes of channels × frames 32-bit samples.
inline int64_t block_bytes(int64_t channels, int64_t frames) { return channels * frames * 4; }

// One segment over all of `block` (unity gain, zero bias, forward). The block goes
// into a new MemoryStore when both its own bytes and `run_bytes` (the bytes of the
// whole run it belongs to; absent = just this block) are at most
// MATERIALIZE_RAM_BYTES; otherwise it is appended to scratch_factory(channels),
// whose pyramid is then refreshed, and the segment starts where the append began.
// Store failures propagate. Cost: the memory store's pyramid, or one append.
Segment materialise(Block block, const ScratchFactory& scratch_factory, std::optional<int64_t> run_bytes = std::nullopt);

// Materialises the chunks of one run of `run_frames` frames (the run's total, known
// before the first chunk): a run within MATERIALIZE_RAM_BYTES keeps each chunk in
// memory; a larger one appends every chunk to the scratch store and merges chunks
// that land back to back into one segment, so the run costs one segment and one
// pyramid refresh, which finds the run's frames already reduced (the store is told
// the run's length up front). Use on one thread; `take` ends the run.
class RunMaterialiser {
public:
    RunMaterialiser(ScratchFactory scratch_factory, int channels, int64_t run_frames);
    // A run dropped before `take` (cancelled, failed) withdraws its announced length and
    // frees on disk what it appended to the scratch store.
    ~RunMaterialiser();
    RunMaterialiser(const RunMaterialiser&) = delete;
    RunMaterialiser& operator=(const RunMaterialiser&) = delete;

    // Adds the next chunk of the run (its channel count is the run's).
    void add(Block chunk);
    // The same from a view the caller keeps (copied only when the run stays in memory).
    void add(ConstBlockView chunk);
    // Whether a chunk of this shape goes to the scratch store (copied there, so the
    // caller may reuse its block) rather than staying in memory as the run's own.
    bool spills(int64_t channels, int64_t frames) const { return !stays_in_memory(channels, frames); }
    // The run's segments in order; refreshes the pyramid of the scratch store written.
    std::vector<Segment> take();

private:
    bool stays_in_memory(int64_t channels, int64_t frames) const;
    void append_to_scratch(ConstBlockView chunk);

    ScratchFactory _factory;
    int64_t _run_frames;
    int64_t _run_bytes;
    int64_t _added = 0;  // frames of the run added so far
    std::vector<Segment> _segments;
    std::shared_ptr<ScratchStore> _scratch;  // set once the run has written scratch
};

}  // namespace pellisar
