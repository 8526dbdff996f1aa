#pragma once
// A block brought to an exact length: cut at its end, or padded there with silence.

#include <cstdint>

#include "common/block.h"

namespace pellisar {

// `block` itself when it already has `frames` frames (negative counts as 0); otherwise
// its first `frames` frames with silence after its end. Cost: one copy when it changes.
Block fit_frames(Block block, int64_t frames);

}  // namespace pellisar
