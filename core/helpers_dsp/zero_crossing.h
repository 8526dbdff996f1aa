#pragma once
// Zero-crossing search around a frame, in a block or through a read function.

#include <cstdint>
#include <functional>

#include "common/block.h"
#include "common/core_constants.h"

namespace pellisar {

// The frame nearest to `frame` (the earlier of two equally near) among the frames
// i + 1 whose mono mix (mean of the channels) changes sign from i, or is exactly 0 on
// either side, for i + 1 within `window` frames of `frame`. `frame` is clamped to
// [0, frames]; 0 and frames come back unchanged (both ends are valid edit points), and
// so does `frame` when there is no candidate. Cost: O(window), whatever the length.
int64_t find_zero_crossing(ConstBlockView samples, int64_t frame, int64_t window = WF_ZERO_CROSS_WINDOW);

// Reads frames [start, end) of a document (end, not a count).
using FrameReadFn = std::function<Block(int64_t start, int64_t end)>;

// `find_zero_crossing` over a document of `frames` frames that reads only the
// 2 × window + 1 frames around `frame`, and nothing when the clamped frame is 0 or
// `frames`. A read of fewer than 2 frames, or a crossing at the read's edges, gives
// `frame` back.
int64_t find_zero_crossing_read(const FrameReadFn& read_fn, int64_t frames, int64_t frame,
                                int64_t window = WF_ZERO_CROSS_WINDOW);

}  // namespace pellisar
