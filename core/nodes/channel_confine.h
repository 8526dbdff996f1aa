#pragma once
// Confining a process to the selected channels: merging processed rows into the
// unprocessed block, and turning a gain or offset into its per-channel form.

#include <cstdint>
#include <optional>
#include <vector>

#include "common/block.h"
#include "sample_store/gain.h"

namespace pellisar {

// Processed rows on the listed channels, unprocessed rows elsewhere. The processed
// block itself when the list is absent, names no valid row, covers every row, or the
// two blocks differ in shape. Cost: one copy of the unprocessed block otherwise.
Block merge_channels(ConstBlockView unprocessed, Block processed, const std::optional<std::vector<int>>& channels);

// The value unchanged when the mask is absent, names no valid channel or covers
// every channel; otherwise one value per channel (a list extended with `identity`
// and cut to the count, a scalar repeated) with `identity` outside the mask.
GainT channel_values(const GainT& value, int64_t channels, const std::optional<std::vector<int>>& mask,
                     double identity = 1.0);

}  // namespace pellisar
