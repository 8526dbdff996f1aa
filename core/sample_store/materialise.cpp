/*
 * Turns blocks of new audio into segments, choosing between memory and a scratch store by
 * comparing byte counts with one limit. materialise handles a single block; RunMaterialiser takes
 * a run chunk by chunk through add and hands over its segments in take. Until take is called the
 * run owns what it appended to scratch, and its destructor gives those frames back.
 */
#include "sample_store/materialise.h"

#include <algorithm>
#include <stdexcept>

#include "common/core_constants.h"
#include "sample_store/memory_store.h"

namespace pellisar {
namespace {

std::shared_ptr<ScratchStore> scratch_from(const ScratchFactory& factory, int channels) {
    if (!factory) throw std::invalid_argument("no scratch store for new audio");
    std::shared_ptr<ScratchStore> scratch = factory(channels);
    if (!scratch) throw std::invalid_argument("no scratch store for new audio");
    return scratch;
}

Segment in_memory(Block block) {
    // Read before the block is moved into the store, which would leave nothing reliable to ask.
    const int64_t frames = block.frames();
    return Segment{std::make_shared<const MemoryStore>(std::move(block)), 0, frames};
}

}  // namespace

Segment materialise(Block block, const ScratchFactory& scratch_factory, std::optional<int64_t> run_bytes) {
    const int64_t own = block_bytes(block.channels(), block.frames());
    // Both sizes have to fit, so a small chunk that belongs to a large run still goes to scratch.
    if (own <= MATERIALIZE_RAM_BYTES && run_bytes.value_or(own) <= MATERIALIZE_RAM_BYTES)
        return in_memory(std::move(block));
    const std::shared_ptr<ScratchStore> scratch = scratch_from(scratch_factory, static_cast<int>(block.channels()));
    const int64_t at = scratch->append(block.view());
    scratch->refresh_pyramid();
    return Segment{scratch, at, block.frames()};
}

RunMaterialiser::RunMaterialiser(ScratchFactory scratch_factory, int channels, int64_t run_frames)
    : _factory(std::move(scratch_factory)),
      _run_frames(std::max<int64_t>(run_frames, 0)),
      _run_bytes(block_bytes(channels, _run_frames)) {}

RunMaterialiser::~RunMaterialiser() {
    // Nothing to undo when the run stayed in memory or take has already let go of the store.
    if (!_scratch) return;
    _scratch->expect_frames(0);
    // Only this run's segments view what it appended, and they go with it: the frames
    // are given back to the disk at once rather than left for the next reclaim, so a
    // run that found the disk full leaves it as it was.
    std::vector<std::pair<int64_t, int64_t>> appended;
    for (const Segment& s : _segments)
        if (s.store == _scratch) appended.emplace_back(s.offset, s.offset + s.length);
    // The ranges are collected first, then the segments dropped, so none of them still refers to
    // frames being freed.
    _segments.clear();
    try {
        _scratch->free_frames(appended);
    } catch (const std::exception&) {
        // Left dead for the next reclaim.
    }
}

bool RunMaterialiser::stays_in_memory(int64_t channels, int64_t frames) const {
    // The chunk is measured as well because it may be larger than the run length announced.
    return _run_bytes <= MATERIALIZE_RAM_BYTES && block_bytes(channels, frames) <= MATERIALIZE_RAM_BYTES;
}

void RunMaterialiser::add(Block chunk) {
    if (chunk.frames() == 0) return;
    if (stays_in_memory(chunk.channels(), chunk.frames())) {
        _added += chunk.frames();
        _segments.push_back(in_memory(std::move(chunk)));
        return;
    }
    append_to_scratch(chunk.view());
}

void RunMaterialiser::add(ConstBlockView chunk) {
    if (chunk.frames == 0) return;
    if (stays_in_memory(chunk.channels, chunk.frames)) {
        // The copy has the same shape, so the overload called here reaches the same decision and
        // keeps it in memory.
        add(Block::copy_of(chunk));
        return;
    }
    append_to_scratch(chunk);
}

void RunMaterialiser::append_to_scratch(ConstBlockView chunk) {
    const int channels = static_cast<int>(chunk.channels);
    if (!_scratch || _scratch->channels() != channels) {
        _scratch = scratch_from(_factory, channels);
        // The store may already hold other audio, so the announced total is its present length
        // plus what the run still has to add. With 5000 frames there and a run of 2000 not yet
        // begun, that is 7000. `_added` grows only afterwards, so this chunk is counted in the
        // remainder.
        _scratch->expect_frames(_scratch->frames() + std::max<int64_t>(0, _run_frames - _added));
    }
    _added += chunk.frames;
    const int64_t at = _scratch->append(chunk);
    Segment* last = _segments.empty() ? nullptr : &_segments.back();
    // Merges only when the append landed right behind the last segment: one at 100 with 50 frames
    // grows if `at` is 150. If something else was appended in between, a new segment starts.
    if (last && last->store == _scratch && last->offset + last->length == at) {
        last->length += chunk.frames;
        return;
    }
    _segments.push_back(Segment{_scratch, at, chunk.frames});
}

std::vector<Segment> RunMaterialiser::take() {
    if (_scratch) _scratch->refresh_pyramid();
    // Letting go of the store is what stops the destructor from freeing frames the caller now
    // uses.
    _scratch.reset();
    std::vector<Segment> out = std::move(_segments);
    _segments.clear();
    return out;
}

}  // namespace pellisar
