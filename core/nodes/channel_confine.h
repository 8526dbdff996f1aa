#pragma once
// Confining a process to the selected channels: merging processed rows into the
// unprocessed block, measuring the rows it changes, and turning a gain or offset into
// its per-channel form.

#include <cstdint>
#include <optional>
#include <vector>

#include "common/block.h"
#include "sample_store/gain.h"

namespace pellisar {

// Whether the list leaves some of `count` rows unchanged: it names a valid row and
// does not cover every row.
bool confines_channels(const std::optional<std::vector<int>>& channels, int64_t count);

// Processed rows on the listed channels, unprocessed rows elsewhere. The processed
// block itself when the list is absent, names no valid row, covers every row, or the
// two blocks differ in shape. Cost: one copy of the unprocessed block otherwise.
Block merge_channels(ConstBlockView unprocessed, Block processed, const std::optional<std::vector<int>>& channels);

// The largest of `peaks` (one per channel) over the rows that merge_channels takes
// from the processed block: the listed channels, or every row when the list is
// absent, names no valid row or covers every row. 0.0 without rows. A log line's peak
// figures are measured this way, so they speak of the channels the edit changed.
double confined_peak(const std::vector<float>& peaks, const std::optional<std::vector<int>>& channels);

// The value unchanged when the mask is absent, names no valid channel or covers
// every channel; otherwise one value per channel (a list extended with `identity`
// and cut to the count, a scalar repeated) with `identity` outside the mask.
GainT channel_values(const GainT& value, int64_t channels, const std::optional<std::vector<int>>& mask,
                     double identity = 1.0);

}  // namespace pellisar
