#include "sample_store/scratch_usage.h"

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string_view>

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

int64_t store_bytes(const Store& store) { return store.frames() * store.channels() * 4; }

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

    explicit ScratchCompactor(const std::vector<SegmentListPtr>& given) {
        std::set<const SegmentList*> seen_lists;
        std::set<const Layout*> seen_layouts;
        for (const SegmentListPtr& list : given) {
            if (!list || !seen_lists.insert(list.get()).second) continue;
            lists.push_back(list);
            layouts.push_back(list->layout());
            // Two list objects sharing one snapshot hold its segments once.
            if (!seen_layouts.insert(layouts.back().get()).second) continue;
            for (const Segment& s : layouts.back()->segments) {
                if (!is_owned_audio(*s.store)) continue;
                auto [it, fresh] = uses.try_emplace(s.store.get());
                if (fresh) {
                    it->second.sample = &s;
                    order.push_back(s.store.get());
                }
                it->second.ranges.emplace_back(s.offset, s.length);
                ++it->second.references;
            }
        }
    }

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

    int64_t compact(const std::vector<const Store*>& released_by_caller) {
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
            if (ranges_bytes(merged, store->channels()) >= store_bytes(*store)) continue;
            const int64_t known = use.references + std::count(released_by_caller.begin(), released_by_caller.end(), store);
            // Held by something besides these lists: the old store would stay, so a copy frees nothing.
            if (use.sample->store.use_count() > known) continue;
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

int64_t compact_scratch(const std::vector<SegmentListPtr>& lists, const std::vector<const Store*>& released_by_caller) {
    ScratchCompactor compactor(lists);
    return compactor.compact(released_by_caller);
}

}  // namespace pellisar
