#pragma once
// The equal-power blend that smooths a loop's seam (the audio just before the loop
// start fades into the loop's last frames, so the wrap from end to start joins audio
// that belongs together), and the chunk form of any crossfade for long blends.

#include <cstdint>
#include <string_view>

#include "common/block.h"

namespace pellisar {

// tail × fall + pre × rise, rise = `fade_curve`(n, "sine") over the n = tail.frames
// frames and fall its reverse: the result begins with tail's own first frame and ends
// with pre's own last frame, and the squares of the two weights sum to 1 at every
// frame. 0 frames give a copy of tail. Both blocks must have one shape
// (std::invalid_argument otherwise). Computed in 64-bit float; cost one pass.
Block crossfade_seam(ConstBlockView tail, ConstBlockView pre);

// Frames [first, first + falling.frames) of a crossfade of `total` frames with the
// shape of `fade_curve`: falling × falling_gain × fall + rising × rising_gain × rise,
// so a long blend made chunk by chunk equals, bit for bit, the blend made at once
// (`crossfade_pair`, `combine_blocks` in crossfade mode, `crossfade_seam`). Both
// blocks must have one shape and lie inside the crossfade (std::invalid_argument).
Block crossfade_part(ConstBlockView falling, double falling_gain, ConstBlockView rising, double rising_gain,
                     int64_t total, int64_t first, std::string_view shape);

}  // namespace pellisar
