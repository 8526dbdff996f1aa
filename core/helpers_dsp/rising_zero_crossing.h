#pragma once
// Snapping a loop end to a negative-to-positive zero crossing, so both ends of a loop
// sit at the same point of the waveform's phase. A crossing of the other direction
// would click even though both samples are near zero.

#include <cstdint>
#include <span>

#include "common/core_constants.h"

namespace pellisar {

// The first non-negative sample after the rising crossing (sample[k] < 0 ≤
// sample[k + 1]) nearest to `index` among samples index − search … index + search
// (clipped to the signal), nearness measured from the negative sample k; of two
// equally near, the earlier. `index` is clamped into the signal first and comes back
// (clamped) when there is no crossing or fewer than 2 samples to look at; an empty
// signal returns it as given. Cost: O(search).
int64_t snap_rising_zero_crossing(std::span<const float> mono, int64_t index,
                                  int64_t search = FIND_LOOP_ZERO_SNAP_SEARCH);

}  // namespace pellisar
