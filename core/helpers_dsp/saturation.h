#pragma once
// Saturate's kernels: the tube exciter (with its region-wide DC pass) and the soft clip.

#include <functional>
#include <optional>
#include <vector>

#include "common/block.h"
#include "helpers_dsp/rows64.h"
#include "common/cancel_token.h"

namespace pellisar {

// Reads frames [start, end) of the region (positions relative to it) as a planar block.
using RegionReader = std::function<Block(int64_t start, int64_t end)>;
using ProgressFn = std::function<void(double fraction)>;

// Per channel, the mean of x² over the whole region, summed in 64-bit. Walks the region
// in chunks of `chunk_frames`: before each chunk a set token raises Cancelled("Saturate");
// after it, progress is frames done / max(1, frames). Zero frames give zeros.
// Cost: one read of the region; memory: one chunk.
std::vector<double> tube_dc_offsets(const RegionReader& read, int64_t frames, int64_t channels, int64_t chunk_frames,
                                    const CancelToken* token = nullptr, const ProgressFn& progress = {});

// y = x + (x² − dc[c])·amount on every sample of channel c (a missing dc counts as 0).
// Stateless, so chunks may be processed in any order with the region's offsets.
Rows64 tube_exciter_block(ConstBlockView block, double amount, const std::vector<double>& dc);

// y = tanh(drive·x): bounded by ±1 and odd. A drive of 1 already softens the peaks.
Rows64 soft_clip_block(ConstBlockView block, double drive);

}  // namespace pellisar
