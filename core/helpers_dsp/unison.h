#pragma once
// Unison: the dry channels at the centre gain plus a detuned up and down voice.

#include <span>

#include "common/block.h"
#include "helpers_dsp/rows64.h"

namespace pellisar {

// y = x·UNISON_CENTRE_GAIN on every channel; side = spread / 100·centre. Mono adds
// (up + down)·0.5·side; two or more channels add up·side to the first and down·side to
// the last. The voices are one row of the block's length (missing frames count as 0).
// The channel count never changes. Cost: one pass.
Rows64 unison_mix(ConstBlockView block, std::span<const float> up, std::span<const float> down, double spread);

}  // namespace pellisar
