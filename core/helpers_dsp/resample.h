#pragma once
// Sample-rate conversion of whole planar blocks: the polyphase resampler, and the
// linear interpolation kept as the fallback where the signal routines are missing.

#include <cstdint>

#include "common/block.h"

namespace pellisar {

// Each channel resampled by the polyphase filter (`PolyphaseResampler`) at the ratio
// `resample_ratio`(src_rate, dst_rate): ⌈frames × up ÷ down⌉ frames, the first aligned
// with the first input frame. Equal rates or fewer than 2 frames return a copy of the
// block. Rates must be positive (std::invalid_argument). Cost: one filter design per
// call, then ⌈taps ÷ up⌉ multiply-adds per output sample.
Block resample_quality(ConstBlockView samples, int64_t src_rate, int64_t dst_rate);

// The frame count resample_quality gives for `frames` input frames, without reading or
// allocating any: raises as it does for rates it refuses (a ratio too small to express).
int64_t resampled_frames(int64_t frames, int64_t src_rate, int64_t dst_rate);

// Linear interpolation onto max(1, frames × dst_rate ÷ src_rate rounded half to even)
// frames evenly spaced from source frame 0 to frames − 1, both included (a single
// output frame sits at 0). Aliases: the fallback only. Equal rates or fewer than 2
// frames return a copy. Rates must be positive (std::invalid_argument).
Block resample_linear(ConstBlockView samples, int64_t src_rate, int64_t dst_rate);

}  // namespace pellisar
