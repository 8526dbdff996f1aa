#pragma once
// The waveform's data source: per-column extremes of a stretch of a segment list,
// taken from the stores' peak pyramids where a column is wide enough and from the
// samples otherwise. Safe on any thread that holds the list.

#include <cstdint>

#include "common/block.h"
#include "sample_store/segment_list.h"

namespace pellisar {

// Per-column extremes for drawing: `mins` and `maxs` are channels × columns.
struct ColumnMinMax {
    Block mins;
    Block maxs;
};

// Per-column minimum and maximum of [start, end) of `list` over max(1, n_cols)
// columns, from the stores' pyramids where a column spans at least a pyramid's base
// bucket and from the samples otherwise; columns no piece reaches (or a running scan
// has not covered) are 0. Cost: in proportion to pieces and columns on the pyramid path.
ColumnMinMax column_minmax(const SegmentList& list, int64_t start, int64_t end, int64_t n_cols);

}  // namespace pellisar
