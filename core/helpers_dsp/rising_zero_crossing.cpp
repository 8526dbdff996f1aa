/*
 * Scans a clipped window around the requested index for the nearest step from negative to
 * non-negative, and returns the sample just after it.
 */
#include "helpers_dsp/rising_zero_crossing.h"

#include <algorithm>
#include <limits>

namespace pellisar {

int64_t snap_rising_zero_crossing(std::span<const float> mono, int64_t index, int64_t search) {
    const auto n = static_cast<int64_t>(mono.size());
    if (n == 0) return index;
    index = std::clamp<int64_t>(index, 0, n - 1);
    search = std::clamp<int64_t>(search, 0, n);  // keeps index ± search from overflowing
    const int64_t lo = std::max<int64_t>(0, index - search);
    const int64_t hi = std::min<int64_t>(n - 1, index + search);
    if (hi - lo + 1 < 2) return index;
    int64_t best = -1;
    int64_t best_distance = std::numeric_limits<int64_t>::max();
    // Stopping before hi keeps s + 1 inside the window. For −1, 1, −1, 1 with index 1 and search
    // 2, crossings at 0 and 2 tie, so 0 wins and 1 is returned.
    for (int64_t s = lo; s < hi; ++s) {
        if (!(mono[static_cast<size_t>(s)] < 0.0f && mono[static_cast<size_t>(s + 1)] >= 0.0f)) continue;
        const int64_t distance = s > index ? s - index : index - s;
        if (distance < best_distance) {  // strict: the earlier of two equally near stays
            best = s;
            best_distance = distance;
        }
    }
    if (best < 0) return index;
    return std::min(best + 1, n - 1);
}

}  // namespace pellisar
