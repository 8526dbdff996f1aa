#pragma once
// The equal-power blend that smooths a loop's seam: the audio just before the loop
// start fades into the loop's last frames, so the wrap from end to start joins audio
// that belongs together.

#include "common/block.h"

namespace pellisar {

// tail × fall + pre × rise, rise = `fade_curve`(n, "sine") over the n = tail.frames
// frames and fall its reverse: the result begins with tail's own first frame and ends
// with pre's own last frame, and the squares of the two weights sum to 1 at every
// frame. 0 frames give a copy of tail. Both blocks must have one shape
// (std::invalid_argument otherwise). Computed in 64-bit float; cost one pass.
Block crossfade_seam(ConstBlockView tail, ConstBlockView pre);

}  // namespace pellisar
