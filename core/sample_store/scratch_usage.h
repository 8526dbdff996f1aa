#pragma once
// Accounting and compaction of the audio that exists only inside the model: the
// scratch stores and the memory stores reachable from a set of segment lists. Both
// kinds count, so undo history cannot hold unbounded RAM unnoticed. GUI thread only
// for compaction, while no job runs.

#include <cstdint>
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

// Copies the live ranges of every partly dead scratch or memory store into a fresh
// store of the same kind and re-points the lists' segments at it (lengths, gain,
// bias and direction unchanged, so every list reads the same audio). A store that is
// also held elsewhere (a segment outside `lists`: the clipboard, another document, a
// reader's snapshot) is left alone, because rewriting it would free nothing. Each
// entry of `released_by_caller` is one reference the caller lets go after a rewrite
// (a document's own scratch reference) and does not count as held elsewhere.
// Returns the bytes freed (old minus new size of the rewritten stores). On a failure
// the lists are unchanged. Cost: the segments plus a copy of the live ranges.
int64_t compact_scratch(const std::vector<SegmentListPtr>& lists,
                        const std::vector<const Store*>& released_by_caller = {});

// What forgetting the oldest undo steps would leave, for every number of them: entry k
// of each vector holds the figures once the k oldest steps are gone (k = 0 … steps).
struct ScratchAfterDrops {
    // scratch_usage of the lists that remain.
    std::vector<ScratchUsage> usage;
    // The live bytes that remain for the scratch cap to weigh: a store held elsewhere
    // (as compact_scratch tells it, by its reference count over every list given) counts
    // whole for every k, since no drop frees any of it. Never rises with k.
    std::vector<int64_t> kept_live;
};

// `kept`: the lists no drop touches (a document's content and its redo steps' lists);
// `steps`: the content lists of each undo step, oldest first; `released_by_caller` as
// for compact_scratch. One walk from the newest step to the oldest: a list met before
// (or sharing its segment snapshot) counts once, and each list is compared with the one
// walked just before it, so only the segments at which the two differ (what one edit
// changed) reach the per-store sets of covered frames. Cost: the lists' segments, plus a
// logarithmic insert for each segment that differs from its neighbour list's.
ScratchAfterDrops scratch_after_drops(const std::vector<SegmentListPtr>& kept,
                                      const std::vector<std::vector<SegmentListPtr>>& steps,
                                      const std::vector<const Store*>& released_by_caller = {});

}  // namespace pellisar
