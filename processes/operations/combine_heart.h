#pragma once
// The Qt-free part of Combine: incoming audio (the clipboard's segments, or a selection
// dragged from another file, optionally a subset of its channels) joined into a document
// at a frame by the combine planner. The card's values become the planner's here.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "operations/heart.h"
#include "sample_store/segment.h"

namespace pellisar {

// Audio on its way into a document. `pick` lists the source channels to bring, in that
// order, when only some of them come (a drag of chosen lanes); absent: every channel.
// The segments keep their stores alive; nothing is copied until the combine runs.
struct CombineIncoming {
    std::vector<Segment> segments;
    int64_t sample_rate = 0;
    int channels = 0;
    std::optional<std::vector<int>> pick;

    int arriving_channels() const { return pick ? static_cast<int>(pick->size()) : channels; }
    int64_t frames() const;
};

// The planner's values for the Combine card's `card` values: "mode" as its code (any
// other label mixes), "shape" as its fade key (any other gives linear), the two gains
// (Replace takes the incoming audio at unity, as its card hides that gain), "mapping"
// from the routing rows when one is not "Auto".
ProcessValues combine_planner_values(const ProcessValues& card, int arriving_channels, int target_channels);

// The combine of `incoming` into `doc` at `at` under `values` (planner values): a pick
// is first read chunk by chunk and written into the document's scratch (run.scratch, or
// the document's own), then planned. Figures: the planner's statistics ("frames", and
// except for Insert "peak" and "grew"). Raises Cancelled when run.token is cancelled.
HeartResult combine_heart(const WaveDocument& doc, int64_t at, const CombineIncoming& incoming,
                          const ProcessValues& values, const std::string& label, const ChunkedRunArgs& run);

}  // namespace pellisar
