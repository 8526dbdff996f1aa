#include "sample_store/scratch_usage.h"

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include "common/core_constants.h"
#include "sample_store/memory_store.h"
#include "sample_store/scratch_store.h"

namespace pellisar {

using Range = std::pair<int64_t, int64_t>;

std::vector<Range> merge_ranges(std::vector<Range> ranges) {
    std::sort(ranges.begin(), ranges.end());
    std::vector<Range> merged;
    for (const auto& [start, length] : ranges) {
        if (!merged.empty() && start <= merged.back().first + merged.back().second) {
            Range& last = merged.back();
            last.second = std::max(last.first + last.second, start + length) - last.first;
        } else {
            merged.emplace_back(start, length);
        }
    }
    return merged;
}

namespace {

bool is_owned_audio(const Store& store) { return store.kind() == "scratch" || store.kind() == "memory"; }

// The bytes a store holds: a scratch file's on disk (less its holes), a memory block's.
int64_t store_bytes(const Store& store) {
    if (const auto* scratch = dynamic_cast<const ScratchStore*>(&store)) return scratch->bytes_held();
    return store.frames() * store.channels() * 4;
}

// A scratch file whose dead frames become holes rather than a copy.
bool frees_in_place(const Store& store) {
    const auto* scratch = dynamic_cast<const ScratchStore*>(&store);
    return scratch && scratch->frees_in_place();
}

int64_t ranges_bytes(const std::vector<Range>& merged, int channels) {
    int64_t frames = 0;
    for (const auto& r : merged) frames += r.second;
    return frames * channels * 4;
}

// The merged range holding [offset, offset + length): the last one starting at or before offset.
size_t range_holding(const std::vector<Range>& merged, int64_t offset) {
    const auto it = std::upper_bound(merged.begin(), merged.end(), offset,
                                     [](int64_t v, const Range& r) { return v < r.first; });
    return static_cast<size_t>(it - merged.begin()) - 1;
}

// True when `store` has references beyond the `references` the lists given hold and
// those the caller lets go: rewriting it, or forgetting what views it, frees nothing.
bool held_beyond_lists(const std::shared_ptr<const Store>& store, int64_t references,
                       const std::vector<const Store*>& released_by_caller) {
    const int64_t known = references + std::count(released_by_caller.begin(), released_by_caller.end(), store.get());
    return store.use_count() > known;
}

}  // namespace

// Walks the lists' current segment snapshots; a friend of SegmentList for the
// snapshot identity and for re-pointing.
struct ScratchCompactor {
    struct StoreUse {
        const Segment* sample = nullptr;  // one segment that holds the store
        std::vector<Range> ranges;
        int64_t references = 0;  // segment references inside the lists given
    };
    using Layout = SegmentList::Layout;

    std::vector<SegmentListPtr> lists;                  // distinct, in order
    std::vector<std::shared_ptr<const Layout>> layouts; // one snapshot per list
    std::map<const Store*, StoreUse> uses;
    std::vector<const Store*> order;                    // first appearance

    // Holders' segments count only over the stores `given` reaches and those it left to
    // them: the others are not this compaction's to rewrite.
    explicit ScratchCompactor(const std::vector<SegmentListPtr>& given, const std::vector<SegmentListPtr>& holders = {},
                              const std::vector<std::weak_ptr<const Store>>& left_to_holders = {}) {
        for (const SegmentListPtr& list : given) take(list, true);
        for (const std::weak_ptr<const Store>& store : left_to_holders)
            if (std::shared_ptr<const Store> alive = store.lock()) {
                left_alive.insert(alive.get());
                left_references.push_back(std::move(alive));
            }
        for (const SegmentListPtr& list : holders) take(list, false);
    }

    void take(const SegmentListPtr& list, bool reaches) {
        if (!list || !seen_lists.insert(list.get()).second) return;
        lists.push_back(list);
        layouts.push_back(list->layout());
        // Two list objects sharing one snapshot hold its segments once.
        if (!seen_layouts.insert(layouts.back().get()).second) return;
        for (const Segment& s : layouts.back()->segments) {
            if (!is_owned_audio(*s.store)) continue;
            auto it = uses.find(s.store.get());
            if (it == uses.end()) {
                if (!reaches && !left_alive.contains(s.store.get())) continue;
                it = uses.try_emplace(s.store.get()).first;
                it->second.sample = &s;
                order.push_back(s.store.get());
            }
            it->second.ranges.emplace_back(s.offset, s.length);
            ++it->second.references;
        }
    }

    std::set<const SegmentList*> seen_lists;
    std::set<const Layout*> seen_layouts;
    // The stores left to the holders, kept alive here while the compaction runs: a
    // reference of its own for each, which held_beyond_lists is told of.
    std::set<const Store*> left_alive;
    std::vector<std::shared_ptr<const Store>> left_references;

    ScratchUsage usage() const {
        ScratchUsage u;
        for (const Store* store : order) {
            const StoreUse& use = uses.at(store);
            u.total += store_bytes(*store);
            u.live += ranges_bytes(merge_ranges(use.ranges), store->channels());
        }
        return u;
    }

    // The store rewritten over its merged live ranges, or null when that frees nothing.
    static std::shared_ptr<const Store> rewrite(const Store& old, const std::vector<Range>& merged) {
        if (old.kind() == "memory") {
            int64_t live = 0;
            for (const auto& r : merged) live += r.second;
            Block block(old.channels(), live);
            int64_t at = 0;
            for (const auto& [start, length] : merged) {
                if (old.read_into(start, block.view().sub(at, length)) != length)
                    throw std::runtime_error("short read while compacting a memory store");
                at += length;
            }
            return std::make_shared<const MemoryStore>(std::move(block));
        }
        auto fresh = std::make_shared<ScratchStore>(old.channels());
        for (const auto& [start, length] : merged)
            for (int64_t pos = 0; pos < length; pos += SCRATCH_COMPACT_PIECE_FRAMES) {
                const int64_t n = std::min(SCRATCH_COMPACT_PIECE_FRAMES, length - pos);
                const Block piece = old.read(start + pos, n);
                if (piece.frames() != n) throw std::runtime_error("short read while compacting the scratch store");
                fresh->append(piece.view());
            }
        fresh->refresh_pyramid();
        return fresh;
    }

    int64_t compact(std::vector<const Store*> released_by_caller) {
        for (const std::shared_ptr<const Store>& store : left_references) released_by_caller.push_back(store.get());
        struct Rewrite {
            std::vector<Range> merged;
            std::vector<int64_t> new_offsets;
            std::shared_ptr<const Store> store;
        };
        std::map<const Store*, Rewrite> rewrites;
        int64_t reclaimed = 0;
        for (const Store* store : order) {
            const StoreUse& use = uses.at(store);
            std::vector<Range> merged = merge_ranges(use.ranges);
            if (frees_in_place(*store) || ranges_bytes(merged, store->channels()) >= store_bytes(*store)) continue;
            // Held by something besides these lists: the old store would stay, so a copy frees nothing.
            if (held_beyond_lists(use.sample->store, use.references, released_by_caller)) continue;
            Rewrite r;
            int64_t at = 0;
            for (const auto& range : merged) {
                r.new_offsets.push_back(at);
                at += range.second;
            }
            r.store = rewrite(*store, merged);
            reclaimed += store_bytes(*store) - store_bytes(*r.store);
            r.merged = std::move(merged);
            rewrites.emplace(store, std::move(r));
        }
        if (rewrites.empty()) return 0;

        // Every copy exists; only now are the lists re-pointed, each as one unit.
        for (size_t i = 0; i < lists.size(); ++i) {
            std::vector<Segment> segments = layouts[i]->segments;
            bool changed = false;
            for (Segment& s : segments) {
                const auto it = rewrites.find(s.store.get());
                if (it == rewrites.end()) continue;
                const Rewrite& r = it->second;
                const size_t k = range_holding(r.merged, s.offset);
                s.offset = r.new_offsets[k] + (s.offset - r.merged[k].first);
                s.store = r.store;
                changed = true;
            }
            if (changed) lists[i]->_repoint(std::move(segments));
        }
        return reclaimed;
    }
};

ScratchUsage scratch_usage(const std::vector<SegmentListPtr>& lists) { return ScratchCompactor(lists).usage(); }

int64_t compact_scratch(const std::vector<SegmentListPtr>& lists, const std::vector<const Store*>& released_by_caller,
                        const std::vector<SegmentListPtr>& holders,
                        const std::vector<std::weak_ptr<const Store>>& left_to_holders) {
    ScratchCompactor compactor(lists, holders, left_to_holders);
    return compactor.compact(released_by_caller);
}

// The walk over a history's segment snapshots, behind scratch_after_drops,
// free_dead_scratch and ScratchHistory.
namespace scratch_walk {

// The frames of one store that the ranges added so far cover, as disjoint runs.
class ScratchCoveredFrames {
public:
    // Adds [start, start + length); returns how many of its frames were not covered yet.
    int64_t add(int64_t start, int64_t length) {
        int64_t end = start + length, covered = 0;
        auto next = _runs.upper_bound(start);
        if (next != _runs.begin()) {
            const auto before = std::prev(next);
            if (before->second >= end) return 0;
            if (before->second >= start) {
                start = before->first;
                covered += before->second - before->first;
                next = _runs.erase(before);
            }
        }
        while (next != _runs.end() && next->first <= end) {
            end = std::max(end, next->second);
            covered += next->second - next->first;
            next = _runs.erase(next);
        }
        _runs.emplace_hint(next, start, end);
        _frames += end - start - covered;
        return end - start - covered;
    }
    int64_t frames() const { return _frames; }
    // The runs as (start, end), ascending.
    std::vector<Range> runs() const { return {_runs.begin(), _runs.end()}; }

private:
    std::map<int64_t, int64_t> _runs;  // start -> end
    int64_t _frames = 0;
};

// Two segments that view the same frames of the same store, whatever their gain,
// bias or direction: for the accounting, one is the other.
bool same_store_range(const Segment& a, const Segment& b) {
    return a.store == b.store && a.offset == b.offset && a.length == b.length;
}

// How many segments at the front and at the back two lists have in common; together
// never more than the shorter list holds.
std::pair<size_t, size_t> common_ends(const std::vector<Segment>& a, const std::vector<Segment>& b) {
    const size_t shorter = std::min(a.size(), b.size());
    size_t front = 0;
    while (front < shorter && same_store_range(a[front], b[front])) ++front;
    size_t back = 0;
    while (back < shorter - front && same_store_range(a[a.size() - 1 - back], b[b.size() - 1 - back])) ++back;
    return {front, back};
}

// The walk behind scratch_after_drops. The distinct segment snapshots are taken newest
// first and each is compared with the one before it: in a history of edits the two
// differ in a middle run of segments (the edit between them), and past the first
// snapshot only such runs are looked at. Nothing relies on the lists being related;
// unrelated ones merely have longer runs.
struct ScratchHistoryWalk {
    struct StoreFigures {
        const Segment* sample = nullptr;  // one segment that holds the store
        bool owned = false;
        int64_t bytes = 0;
        int64_t frames = 0;  // the store's frames when the walk met it
        int64_t references = 0;  // segment references over every snapshot
        bool held = false;
        bool reached = false;  // by a list of the history
        ScratchCoveredFrames covered;  // by the history's lists
        // By the holders' lists and the history's together; used only once a holder
        // views the store.
        ScratchCoveredFrames covered_with_holders;
        int64_t holders_bytes = 0;
    };
    struct Snapshot {
        std::shared_ptr<const std::vector<Segment>> segments;
        size_t kept_until = 0;  // the snapshot stays while at most this many steps are dropped
        bool holder = false;
        // Its segments [fresh_begin, fresh_end): those the snapshot before it lacks.
        size_t fresh_begin = 0;
        size_t fresh_end = 0;
    };

    std::vector<Snapshot> snapshots;  // distinct: the holders', then the history's newest first
    std::unordered_map<const Store*, size_t> index;
    std::vector<StoreFigures> stores;
    std::unordered_set<const void*> seen;  // snapshots taken; list copies share theirs

    void take(const SegmentListPtr& list, size_t until, bool holder = false) {
        if (!list) return;
        std::shared_ptr<const std::vector<Segment>> segments = list->segments();
        if (!seen.insert(segments.get()).second) return;
        snapshots.push_back({std::move(segments), until, holder});
    }

    StoreFigures& figures_of(const Segment& s) {
        const auto [it, inserted] = index.try_emplace(s.store.get(), stores.size());
        if (inserted) {
            StoreFigures& f = stores.emplace_back();
            f.sample = &s;
            f.owned = is_owned_audio(*s.store);
            f.bytes = store_bytes(*s.store);
            f.frames = s.store->frames();
        }
        return stores[it->second];
    }

    // The references each store has over every snapshot, without counting each one:
    // snapshot j holds what snapshot j - 1 holds, less the run it lacks and plus its
    // fresh run, so summed over the chain each such change counts for snapshot j and for
    // every snapshot after it, n - j in all. The history's first snapshot follows a
    // holder's, whose frames are covered apart: it is walked whole.
    void find_fresh_runs() {
        const int64_t n = static_cast<int64_t>(snapshots.size());
        for (int64_t j = 0; j < n; ++j) {
            Snapshot& snapshot = snapshots[static_cast<size_t>(j)];
            const std::vector<Segment>& now = *snapshot.segments;
            const int64_t holders = n - j;
            size_t front = 0, back = 0;
            if (j > 0) {
                const Snapshot& previous = snapshots[static_cast<size_t>(j - 1)];
                const std::vector<Segment>& before = *previous.segments;
                std::tie(front, back) = common_ends(before, now);
                for (size_t i = front; i < before.size() - back; ++i) figures_of(before[i]).references -= holders;
                for (size_t i = front; i < now.size() - back; ++i) figures_of(now[i]).references += holders;
                if (previous.holder != snapshot.holder) front = back = 0;
            } else {
                for (const Segment& s : now) figures_of(s).references += holders;
            }
            snapshot.fresh_begin = front;
            snapshot.fresh_end = now.size() - back;
        }
    }

    void cover_for_holder(const Segment& s) {
        StoreFigures& f = stores[index.at(s.store.get())];
        if (!f.owned) return;
        f.holders_bytes += f.covered_with_holders.add(s.offset, s.length) * s.store->channels() * 4;
    }

    // Tells the stores held by something besides the snapshots and the caller's own
    // references, and covers the holders' frames.
    void begin_figures(const std::vector<const Store*>& released_by_caller, std::vector<const Store*>* held_stores) {
        for (StoreFigures& f : stores) {
            f.held = f.owned && held_beyond_lists(f.sample->store, f.references, released_by_caller);
            if (f.held && held_stores) held_stores->push_back(f.sample->store.get());
        }
        for (const Snapshot& snapshot : snapshots) {
            if (!snapshot.holder) continue;
            for (size_t i = snapshot.fresh_begin; i < snapshot.fresh_end; ++i) cover_for_holder((*snapshot.segments)[i]);
        }
    }

    // Covers a history segment's frames; returns the bytes a drop could free that it
    // adds (frames of a store held by nothing else that no holder views).
    int64_t cover_for_history(const Segment& s) {
        StoreFigures& f = stores[index.at(s.store.get())];
        if (!f.owned) return 0;
        f.reached = true;
        const int64_t frame_bytes = s.store->channels() * 4;
        const int64_t added = f.covered.add(s.offset, s.length) * frame_bytes;
        if (f.holders_bytes == 0) return f.held ? 0 : added;
        const int64_t freeable = f.covered_with_holders.add(s.offset, s.length) * frame_bytes;
        return f.held ? 0 : freeable;
    }

    ScratchAfterDrops figures(size_t steps, const std::vector<const Store*>& released_by_caller) {
        ScratchAfterDrops out;
        begin_figures(released_by_caller, &out.held_stores);
        out.kept_live.resize(steps + 1);
        int64_t freeable = 0;
        size_t next = 0;
        while (next < snapshots.size() && snapshots[next].holder) ++next;
        for (size_t k = steps + 1; k-- > 0;) {
            for (; next < snapshots.size() && snapshots[next].kept_until == k; ++next) {
                const Snapshot& snapshot = snapshots[next];
                for (size_t i = snapshot.fresh_begin; i < snapshot.fresh_end; ++i)
                    freeable += cover_for_history((*snapshot.segments)[i]);
            }
            out.kept_live[k] = freeable;
        }
        // A store of the history that a holder views lives on whatever is dropped.
        for (const StoreFigures& f : stores) {
            if (!f.reached || f.held || f.holders_bytes == 0) continue;
            out.outside_live += f.holders_bytes;
            out.outside_viewed.push_back(f.sample->store);
        }
        return out;
    }

    // Every snapshot of the history taken: frees in place the dead frames of the stores
    // it reaches and of `left_to_holders`, and weighs what a copy could still free.
    ScratchFreedInPlace free_in_place(const std::vector<const Store*>& released_by_caller,
                                      const std::set<const Store*>& left_to_holders) {
        begin_figures(released_by_caller, nullptr);
        for (const Snapshot& snapshot : snapshots) {
            if (snapshot.holder) continue;
            for (size_t i = snapshot.fresh_begin; i < snapshot.fresh_end; ++i) cover_for_history((*snapshot.segments)[i]);
        }
        return free_covered(left_to_holders);
    }

    // Once every snapshot is covered (by free_in_place, or by `figures` to the last step).
    ScratchFreedInPlace free_covered(const std::set<const Store*>& left_to_holders) {
        ScratchFreedInPlace out;
        for (const StoreFigures& f : stores) {
            const Store& store = *f.sample->store;
            if (!f.owned || f.held || !(f.reached || left_to_holders.contains(&store))) continue;
            const ScratchCoveredFrames& live = f.holders_bytes > 0 ? f.covered_with_holders : f.covered;
            const int64_t live_bytes = live.frames() * store.channels() * 4;
            int64_t bytes = f.bytes;
            bool by_copy = true;
            if (const auto* scratch = dynamic_cast<const ScratchStore*>(&store); scratch && scratch->frees_in_place()) {
                const int64_t freed = scratch->may_free(live_bytes) ? scratch->free_dead(live.runs(), f.frames) : 0;
                if (freed >= 0) {
                    out.freed += freed;
                    bytes -= freed;
                    by_copy = false;
                }
            }
            const int64_t dead = by_copy ? std::max<int64_t>(0, bytes - live_bytes) : 0;
            out.total += bytes;
            out.outside_live += f.holders_bytes;
            out.copy_dead += dead;
            if (!f.reached) {
                out.only_holders += bytes;
                out.only_holders_dead += dead;
            }
        }
        return out;
    }
};

// The holders first, then `lists` in the order given.
ScratchHistoryWalk walk_of(const std::vector<SegmentListPtr>& kept,
                           const std::vector<std::vector<SegmentListPtr>>& steps,
                           const std::vector<SegmentListPtr>& holders) {
    ScratchHistoryWalk walk;
    for (const SegmentListPtr& list : holders) walk.take(list, steps.size(), true);
    for (const SegmentListPtr& list : kept) walk.take(list, steps.size());
    // Newest step first and, within a step, its lists from the last (the state after
    // it, met already as the next step's state before) to the first: each list then
    // follows the one it differs from by one edit.
    for (size_t i = steps.size(); i-- > 0;)
        for (auto list = steps[i].rbegin(); list != steps[i].rend(); ++list) walk.take(*list, i);
    walk.find_fresh_runs();
    return walk;
}

}  // namespace scratch_walk

using scratch_walk::walk_of;

ScratchAfterDrops scratch_after_drops(const std::vector<SegmentListPtr>& kept,
                                      const std::vector<std::vector<SegmentListPtr>>& steps,
                                      const std::vector<const Store*>& released_by_caller,
                                      const std::vector<SegmentListPtr>& holders) {
    return walk_of(kept, steps, holders).figures(steps.size(), released_by_caller);
}

ScratchHistory::ScratchHistory(const std::vector<SegmentListPtr>& kept,
                               const std::vector<std::vector<SegmentListPtr>>& steps,
                               const std::vector<const Store*>& released_by_caller,
                               const std::vector<SegmentListPtr>& holders)
    : _walk(std::make_unique<scratch_walk::ScratchHistoryWalk>(walk_of(kept, steps, holders))),
      _figures(_walk->figures(steps.size(), released_by_caller)) {}

ScratchHistory::~ScratchHistory() = default;

void ScratchHistory::forget_walk() { _walk.reset(); }

ScratchFreedInPlace ScratchHistory::free_dead() {
    if (!_walk) throw std::logic_error("the history's dead scratch was freed already");
    const std::unique_ptr<scratch_walk::ScratchHistoryWalk> walk = std::move(_walk);
    return walk->free_covered({});
}

ScratchFreedInPlace free_dead_scratch(const std::vector<SegmentListPtr>& lists,
                                      const std::vector<const Store*>& released_by_caller,
                                      const std::vector<SegmentListPtr>& holders,
                                      const std::vector<std::weak_ptr<const Store>>& left_to_holders) {
    // The stores left to the holders are kept alive here while they are weighed: a
    // reference of its own for each, which the held test is told of.
    std::vector<std::shared_ptr<const Store>> left_alive;
    std::set<const Store*> left;
    std::vector<const Store*> released = released_by_caller;
    for (const std::weak_ptr<const Store>& store : left_to_holders)
        if (std::shared_ptr<const Store> alive = store.lock()) {
            left.insert(alive.get());
            released.push_back(alive.get());
            left_alive.push_back(std::move(alive));
        }
    return walk_of(lists, {}, holders).free_in_place(released, left);
}

}  // namespace pellisar
