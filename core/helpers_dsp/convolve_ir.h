#pragma once
// Impulse-response convolution of a planar block, channel by channel.

#include <stdexcept>

#include "common/block.h"

namespace pellisar {

// Each audio row convolved (full, partitioned FFT, 64-bit) with the response row of the
// same index. With `normalise`, the wet result is scaled so its peak over all channels
// and the whole tail equals the audio's peak (when both are above 0); then it is scaled
// by `wet_gain`. The output has N + M − 1 frames with `keep_tail`, else N, and is
// dry·(1 − m) + wet·m with m = `mix` clamped to 0..1; the dry audio is zero-extended.
// Raises std::invalid_argument "convolve_ir needs matching channels, got {a} and {b}"
// when the channel counts differ. Runs `convolve_ir_streamed` over the block (two
// passes on every core; the planner streams the document through it the same way).
// Cost: see there; memory: the result plus a chunk of work per core.
Block convolve_ir(ConstBlockView audio, ConstBlockView response, double mix = 1.0, double wet_gain = 1.0,
                  bool normalise = true, bool keep_tail = true);

}  // namespace pellisar
