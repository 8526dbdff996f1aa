#pragma once
// Channel conversion and routing of planar blocks.

#include <cstdint>
#include <optional>
#include <vector>

#include "common/block.h"

namespace pellisar {

// The automatic conversion to max(1, target_channels) channels of c source channels:
// the same count is a copy; one channel is repeated; any count to one is the mean of
// all channels (64-bit); more channels than the target keep the first ones; fewer
// repeat the last one. A block without channels gives silence. Never fails.
// Cost: one pass over the output.
Block convert_channels(ConstBlockView samples, int64_t target_channels);

// The same conversion into `out` (its channel count is the target, its frame count
// that of `samples`), without allocating: the form for the playback path.
void convert_channels_into(ConstBlockView samples, BlockView out);

// Lays `src` out on `dst_channels` channels. Without a mapping: `convert_channels`.
// With one: mapping[s] names the destination of source channel s; sources routed to
// one destination are summed without scaling (64-bit), destinations nobody routes to
// stay silent, a destination outside [0, dst_channels) drops its source (the Drop row
// sends −1), entries beyond the source's channels are ignored and sources beyond the
// mapping are dropped. Throws std::invalid_argument for dst_channels < 1 with a mapping.
Block route_channels(ConstBlockView src, int64_t dst_channels,
                     const std::optional<std::vector<int>>& mapping = std::nullopt);

}  // namespace pellisar
