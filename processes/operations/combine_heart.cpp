/*
 * Joins incoming audio into a document in two steps. combine_planner_values first turns the labels
 * and gains of the card into planner values; combine_heart then takes those, not the card's own,
 * and hands them to the planner with the incoming segments. When only some channels were picked,
 * they are first written out as new segments, so the planner sees audio that already has its final
 * channel count and order.
 */
#include "operations/combine_heart.h"

#include <algorithm>

#include "common/core_constants.h"
#include "nodes/plans/plan_combine.h"
#include "process_ui/declarations/process_values.h"
#include "process_ui/declarations/combine_constants.h"
#include "process_ui/declarations/combine_declaration.h"
#include "sample_store/materialise.h"
#include "sample_store/segment_list.h"

namespace pellisar {
namespace {

// The picked channels of the incoming audio as segments of their own in the document's
// scratch, read and written one chunk at a time.
std::vector<Segment> picked_segments(const WaveDocument& doc, const CombineIncoming& incoming,
                                     const ChunkedRunArgs& run, const std::string& label) {
    const SegmentList source(incoming.segments, incoming.channels);
    const std::vector<int>& pick = *incoming.pick;
    const int64_t frames = source.frames();
    const int kept = static_cast<int>(pick.size());
    // The run's own scratch goes first; the document's is used when the run brings none.
    RunMaterialiser written(run.scratch ? run.scratch : doc.scratch_factory(), kept, frames);
    for (int64_t pos = 0; pos < frames; pos += EDIT_CHUNK_FRAMES) {
        // Checked before each chunk is read, so a cancel takes effect within one chunk of copying.
        if (run.token) run.token->check(label);
        const int64_t n = std::min(EDIT_CHUNK_FRAMES, frames - pos);
        // All source channels are read, then the picked rows are copied in pick order: a pick of
        // {1, 0} swaps a stereo pair. Each index must be a channel of the source, as nothing
        // checks it here.
        const Block block = source.read_whole(pos, pos + n);
        Block rows(kept, n);
        for (int c = 0; c < kept; ++c) std::copy_n(block.row(pick[static_cast<size_t>(c)]), n, rows.row(c));
        written.add(std::move(rows));
    }
    return written.take();
}

}  // namespace

int64_t CombineIncoming::frames() const {
    int64_t total = 0;
    for (const Segment& segment : segments) total += segment.length;
    return total;
}

// Values missing from the card take their defaults, and a label that is not in its table falls
// back to a fixed code, so the planner gets a known mode and shape.
ProcessValues combine_planner_values(const ProcessValues& card, int arriving_channels, int target_channels) {
    const std::string mode_label = string_value(card, COMBINE_KEY_MODE, COMBINE_MODE_DEFAULT);
    const std::string_view mode = COMBINE_MODE_BY_LABEL.find(mode_label).value_or(COMBINE_MIX);
    const std::string shape_label = string_value(card, COMBINE_KEY_SHAPE, FADE_SHAPE_LABELS[0].first);
    ProcessValues values = {
        {COMBINE_KEY_MODE, std::string(mode)},
        {COMBINE_KEY_SHAPE, std::string(FADE_SHAPE_BY_LABEL.find(shape_label).value_or(FADE_SHAPE_DEFAULT))},
        {COMBINE_KEY_DST_GAIN_DB, number_value(card, COMBINE_KEY_DST_GAIN_DB, COMBINE_GAIN_DEFAULT)},
        {COMBINE_KEY_SRC_GAIN_DB, mode == COMBINE_REPLACE ? 0.0 : number_value(card, COMBINE_KEY_SRC_GAIN_DB, COMBINE_GAIN_DEFAULT)},
    };
    // Without a mapping the key is left out altogether, which is how the planner can tell that no
    // routing was chosen.
    if (const std::optional<std::vector<int>> mapping = combine_mapping(card, arriving_channels, target_channels))
        values[COMBINE_KEY_MAPPING] = *mapping;
    return values;
}

HeartResult combine_heart(const WaveDocument& doc, int64_t at, const CombineIncoming& incoming,
                          const ProcessValues& values, const std::string& label, const ChunkedRunArgs& run) {
    const std::vector<Segment> segments =
        incoming.pick ? picked_segments(doc, incoming, run, label) : incoming.segments;
    HeartResult result;
    PlanStats stats = PlanStats::object();
    // arriving_channels() is the pick's size when there is one, which matches the segments written
    // above. Progress is passed on only here, so copying a pick reports none.
    result.edit = plan_combine(doc, at, segments, incoming.sample_rate, incoming.arriving_channels(), values, label,
                               run.token, run.progress, &stats);
    result.figures = std::move(stats);
    return result;
}

}  // namespace pellisar
