/*
 * Carries loops and markers through a length-changing edit by applying one position mapping to
 * each stored frame. StretchMap is such a mapping for a range that is replaced by a stretched one.
 */
#include "nodes/plan_support/position_map.h"

#include <cmath>

#include "common/core_constants.h"

namespace pellisar {

std::vector<LoopRange> map_loop_ends(const std::vector<LoopRange>& loops, const PositionMap& map) {
    std::vector<LoopRange> out;
    out.reserve(loops.size());
    for (const LoopRange& loop : loops) {
        const LoopRange mapped{map(loop.start), map(loop.end)};
        // The length is tested after mapping, so the result can hold fewer loops than came in, and
        // indices into the old list may no longer match.
        if (mapped.end - mapped.start >= WF_MIN_LOOP_FRAMES) out.push_back(mapped);
    }
    return out;
}

std::vector<Marker> map_marker_frames(const std::vector<Marker>& markers, const PositionMap& map) {
    std::vector<Marker> out = markers;
    for (Marker& m : out) m.frame = map(m.frame);
    return out;
}

// With start 100, end 200 and new_len 50, frame 150 lands on 125, 103 on 102 (1.5 rounds to 2) and
// 250 on 200. The early returns also keep the division away from an empty range.
int64_t StretchMap::operator()(int64_t p) const {
    const int64_t total = end - start;
    if (p <= start) return p;
    if (p >= end) return p + new_len - total;
    // One rounding before nearbyint, so exact halves stay exact.
    const double scaled = static_cast<double>(p - start) * static_cast<double>(new_len) / static_cast<double>(total);
    return start + static_cast<int64_t>(std::nearbyint(scaled));
}

}  // namespace pellisar
