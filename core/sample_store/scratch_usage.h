#pragma once
// Accounting and compaction of the audio that exists only inside the model: the
// scratch stores and the memory stores reachable from a set of segment lists. Both
// kinds count, so undo history cannot hold unbounded RAM unnoticed. GUI thread only
// for compaction, while no job runs.

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "sample_store/segment_list.h"
#include "sample_store/store.h"

namespace pellisar {

struct ScratchUsage {
    int64_t total = 0;  // bytes of every distinct scratch and memory store reached
    int64_t live = 0;   // bytes of the frames that some segment views
    bool operator==(const ScratchUsage&) const = default;
};

// (start, length) ranges sorted and joined where they overlap or touch.
std::vector<std::pair<int64_t, int64_t>> merge_ranges(std::vector<std::pair<int64_t, int64_t>> ranges);

// Totals over the scratch and memory stores that `lists` reach; lists given twice and
// ranges viewed by several segments count once. Cost: the lists' segments.
ScratchUsage scratch_usage(const std::vector<SegmentListPtr>& lists);

// Copies the live ranges of every partly dead scratch or memory store that `lists`
// reach into a fresh store of the same kind and re-points the segments at it (lengths,
// gain, bias and direction unchanged, so every list reads the same audio). `holders`
// are lists outside the ones compacted that view the same stores (the clipboard's,
// another document's): what they view of a store the lists reach stays live, and they
// are re-pointed with the lists, so a holder keeps alive only the frames it views;
// `left_to_holders` are stores the lists no longer reach (their steps were forgotten)
// that holders may still view: rewritten down to what the holders view.
// A store also held by anything else (a reader's snapshot, another document's scratch
// space) is left alone, because rewriting it would free nothing. Each entry of
// `released_by_caller` is one reference the caller lets go after a rewrite (a
// document's own scratch reference) and does not count as held elsewhere. Returns the
// bytes freed (old minus new size of the rewritten stores). On a failure the lists
// are unchanged. Cost: the segments of lists and holders plus a copy of the live ranges.
int64_t compact_scratch(const std::vector<SegmentListPtr>& lists,
                        const std::vector<const Store*>& released_by_caller = {},
                        const std::vector<SegmentListPtr>& holders = {},
                        const std::vector<std::weak_ptr<const Store>>& left_to_holders = {});

// What forgetting the oldest undo steps would leave, for every number of them: entry k
// of each vector holds the figures once the k oldest steps are gone (k = 0 … steps).
// Only the stores the lists left reach count.
struct ScratchAfterDrops {
    // scratch_usage of the lists that remain.
    std::vector<ScratchUsage> usage;
    // The live bytes a drop can still free, which the scratch cap weighs: frames of the
    // stores a compaction can rewrite that the lists left view and no holder does.
    // Never rises with k.
    std::vector<int64_t> kept_live;
    // Bytes on disk of the stores a compaction once the k oldest steps are gone may
    // rewrite: those the lists left reach, and those the history reaches now that only
    // holders view then; not those held by something besides the lists and holders
    // given (as compact_scratch tells it, by the reference count), which no drop or
    // rewrite frees.
    std::vector<int64_t> rewritable;
    // Bytes of the frames the holders view in the stores the history reaches (not held
    // elsewhere): alive whatever is dropped, and kept by a rewrite.
    int64_t outside_live = 0;
    // Of `rewritable`, the bytes of the stores only holders view once the k oldest steps
    // are gone, and the bytes of the frames they view there.
    std::vector<int64_t> only_holders;
    std::vector<int64_t> only_holders_live;
    // The stores holders view, for compact_scratch's `left_to_holders`.
    std::vector<std::weak_ptr<const Store>> outside_viewed;
    // The stores held elsewhere, as above.
    std::vector<const Store*> held_stores;
};

// `kept`: the lists no drop touches (a document's content and its redo steps' lists);
// `steps`: the content lists of each undo step, oldest first; `released_by_caller` and
// `holders` as for compact_scratch. One walk from the newest step to the oldest: a
// list met before (or sharing its segment snapshot) counts once, and each list is
// compared with the one walked just before it, so only the segments at which the two
// differ (what one edit changed) reach the per-store sets of covered frames. Cost: the
// segments of lists and holders, plus a logarithmic insert for each segment that
// differs from its neighbour list's.
ScratchAfterDrops scratch_after_drops(const std::vector<SegmentListPtr>& kept,
                                      const std::vector<std::vector<SegmentListPtr>>& steps,
                                      const std::vector<const Store*>& released_by_caller = {},
                                      const std::vector<SegmentListPtr>& holders = {});

}  // namespace pellisar
