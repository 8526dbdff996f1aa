#pragma once
// Accounting and compaction of the audio that exists only inside the model: the
// scratch stores and the memory stores reachable from a set of segment lists. Both
// kinds count, so undo history cannot hold unbounded RAM unnoticed; a scratch file
// counts the bytes it holds on disk. GUI thread only for freeing and compaction, while
// no job runs.

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "sample_store/segment_list.h"
#include "sample_store/store.h"

namespace pellisar {

struct ScratchUsage {
    int64_t total = 0;  // bytes held by every distinct scratch and memory store reached
    int64_t live = 0;   // bytes of the frames that some segment views
    bool operator==(const ScratchUsage&) const = default;
};

// (start, length) ranges sorted and joined where they overlap or touch.
std::vector<std::pair<int64_t, int64_t>> merge_ranges(std::vector<std::pair<int64_t, int64_t>> ranges);

// Totals over the scratch and memory stores that `lists` reach; lists given twice and
// ranges viewed by several segments count once. Cost: the lists' segments.
ScratchUsage scratch_usage(const std::vector<SegmentListPtr>& lists);

// Frees in place the dead frames of every scratch file that `lists` reach: the frames
// that neither they nor `holders` (lists outside them that view the same stores: the
// clipboard's, another document's) view become holes in the file (ScratchStore::
// free_dead), so no live audio is copied and every segment keeps its store and offset.
// `left_to_holders` are stores the lists no longer reach (their steps were forgotten)
// that holders may still view: freed down to what the holders view. A store held by
// anything else (a reader's snapshot, a recording's blocks, another document's scratch
// space) is left alone, since what that views is not known; each entry of
// `released_by_caller` is one reference the caller holds itself (a document's own
// scratch reference) and does not count as held elsewhere. Returns the bytes freed and
// what a copy (compact_scratch) could still free. Raises the punch's std::system_error;
// the holes made stay, and no list changes. Cost: one walk of the segment snapshots that
// compares each with the one before it (as scratch_after_drops), plus, for each store
// with newly dead frames, its live ranges and one system call per new hole.
struct ScratchFreedInPlace {
    int64_t freed = 0;  // bytes given back to the file system
    // Over the stores weighed (reached, or left to holders, and held by nothing else),
    // once freed: their bytes on disk, the bytes of them holders view, and the dead bytes
    // only a rewrite frees (memory stores, and files whose file system has no holes).
    int64_t total = 0;
    int64_t outside_live = 0;
    int64_t copy_dead = 0;
    // Of those, the stores only holders still view: their bytes and dead bytes.
    int64_t only_holders = 0;
    int64_t only_holders_dead = 0;
};
ScratchFreedInPlace free_dead_scratch(const std::vector<SegmentListPtr>& lists,
                                      const std::vector<const Store*>& released_by_caller = {},
                                      const std::vector<SegmentListPtr>& holders = {},
                                      const std::vector<std::weak_ptr<const Store>>& left_to_holders = {});

// Copies the live ranges of every partly dead store that `lists` reach and that cannot
// free its dead frames in place (a memory store, a scratch file whose file system has no
// holes) into a fresh store of the same kind and re-points the segments at it (lengths,
// gain, bias and direction unchanged, so every list reads the same audio). `holders`,
// `left_to_holders` and `released_by_caller` as for free_dead_scratch; holders are
// re-pointed with the lists, so a holder keeps alive only the frames it views. A store
// also held by anything else is left alone, because rewriting it would free nothing.
// Returns the bytes freed (old minus new size of the rewritten stores). On a failure the
// lists are unchanged. Cost: the segments of lists and holders plus a copy of the live
// ranges.
int64_t compact_scratch(const std::vector<SegmentListPtr>& lists,
                        const std::vector<const Store*>& released_by_caller = {},
                        const std::vector<SegmentListPtr>& holders = {},
                        const std::vector<std::weak_ptr<const Store>>& left_to_holders = {});

// What forgetting the oldest undo steps would leave, for the scratch cap's choice of
// how many go. Only the stores the lists left reach count.
struct ScratchAfterDrops {
    // Entry k (k = 0 … steps): the live bytes a drop can still free once the k oldest
    // steps are gone: frames of the stores nothing else holds that the lists left view
    // and no holder does. Never rises with k.
    std::vector<int64_t> kept_live;
    // Bytes of the frames the holders view in the stores the history reaches (not held
    // elsewhere): alive whatever is dropped.
    int64_t outside_live = 0;
    // The stores holders view, for free_dead_scratch's `left_to_holders`.
    std::vector<std::weak_ptr<const Store>> outside_viewed;
    // The stores held by something besides the lists and holders given (as the
    // reference count tells it), which no drop frees.
    std::vector<const Store*> held_stores;
};

// `kept`: the lists no drop touches (a document's content and its redo steps' lists);
// `steps`: the content lists of each undo step, oldest first; `released_by_caller` and
// `holders` as for free_dead_scratch. One walk from the newest step to the oldest: a
// list met before (or sharing its segment snapshot) counts once, and each list is
// compared with the one walked just before it, so only the segments at which the two
// differ (what one edit changed) reach the per-store sets of covered frames. Cost: the
// segments of lists and holders, plus a logarithmic insert for each segment that
// differs from its neighbour list's.
ScratchAfterDrops scratch_after_drops(const std::vector<SegmentListPtr>& kept,
                                      const std::vector<std::vector<SegmentListPtr>>& steps,
                                      const std::vector<const Store*>& released_by_caller = {},
                                      const std::vector<SegmentListPtr>& holders = {});

namespace scratch_walk {
struct ScratchHistoryWalk;
}

// scratch_after_drops, with its walk kept for one free_dead_scratch of the same history:
// when the caller drops no step, the dead frames are freed without a second walk.
class ScratchHistory {
public:
    // As scratch_after_drops; the lists must not change before `free_dead`.
    ScratchHistory(const std::vector<SegmentListPtr>& kept, const std::vector<std::vector<SegmentListPtr>>& steps,
                   const std::vector<const Store*>& released_by_caller = {},
                   const std::vector<SegmentListPtr>& holders = {});
    ~ScratchHistory();
    ScratchHistory(const ScratchHistory&) = delete;
    ScratchHistory& operator=(const ScratchHistory&) = delete;

    const ScratchAfterDrops& figures() const { return _figures; }
    // free_dead_scratch over every list given (no step dropped), from the walk already
    // made. Once only; raises std::logic_error a second time. Cost: the stores' live
    // ranges and the holes, as free_dead_scratch past its walk.
    ScratchFreedInPlace free_dead();
    // Lets go of the walk, which holds the segment snapshots of every list walked: while
    // it stands, audio only the lists of dropped steps viewed counts as held. The
    // figures stay.
    void forget_walk();

private:
    std::unique_ptr<scratch_walk::ScratchHistoryWalk> _walk;
    ScratchAfterDrops _figures;
};

}  // namespace pellisar
