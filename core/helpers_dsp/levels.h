#pragma once
// Level measures of a planar block: per-frame and per-channel peaks and per-channel
// sums. A one-channel block stands for a one-dimensional signal. Each is one pass
// over the samples and returns a new array; NaN samples are skipped by the peaks.

#include <vector>

#include "common/block.h"

namespace pellisar {

// Per frame, the largest absolute sample over all channels (0.0 for a block without
// channels). An empty block gives an empty array.
std::vector<float> frame_peaks(ConstBlockView region);

// Per channel, the largest absolute sample; 0.0 for every channel of an empty block.
std::vector<float> channel_peaks(ConstBlockView region);

// The largest absolute sample over every channel, NaN samples skipped; 0.0 when empty.
double block_peak(ConstBlockView region);

// Per channel, the sum (not the mean) of the samples, accumulated in 64-bit float so
// that chunk sums can be added up and divided by the frame count at the end without
// drowning a small offset in rounding error. 0.0 per channel for an empty block.
std::vector<double> channel_means(ConstBlockView region);

}  // namespace pellisar
