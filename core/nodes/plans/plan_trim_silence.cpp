/*
 * Cuts a range down to an inner kept part, optionally ramping the new edges, and moves loops and
 * markers to match. The bounds are clamped first so that the kept part lies inside the range; a
 * single TrimMap built from them then places loops, markers and the selection. The ramps replace
 * frames one for one, so the map stays valid after them.
 */
#include "nodes/plans/plan_trim_silence.h"

#include <algorithm>
#include <stdexcept>
#include <utility>
#include <vector>

#include "common/core_constants.h"
#include "helpers_dsp/fades.h"
#include "nodes/plan_support/chunked_write.h"
#include "nodes/wave_document.h"

namespace pellisar {
namespace {

// How a document position moves when [start, end) keeps only [first, last).
struct TrimMap {
    int64_t start, end, first, last;

    int64_t kept() const { return last - first; }
    // Relies on start <= first <= last <= end, and never reverses the order of two positions. With
    // [100, 200) keeping [120, 180), 110 goes to 100, 150 to 130, 190 to 160 and 250 to 210.
    int64_t operator()(int64_t p) const {
        if (p <= start) return p;
        if (p >= end) return p + kept() - (end - start);
        if (p < first) return start;
        if (p >= last) return start + kept();
        return start + (p - first);
    }
};

// The kept list with frames [from, from + n) multiplied by a linear ramp, rising or
// falling, written as one run.
SegmentListPtr ramp(const WaveDocument& doc, const SegmentListPtr& kept, int64_t from, int64_t n, bool rising) {
    const ChunkMaker make = [&](int64_t pos, int64_t count) {
        Block chunk = kept->read_whole(from + pos, from + pos + count);
        // A falling ramp is the rising curve read backwards. For n = 4, pos = 1 and count = 2 it
        // fetches rising gains 1 and 2 and applies them as 2, then 1.
        const std::vector<float> gains =
            rising ? fade_curve_part(n, pos, count, "linear") : fade_curve_part(n, n - pos - count, count, "linear");
        for (int64_t c = 0; c < chunk.channels(); ++c) {
            float* row = chunk.row(c);
            for (int64_t i = 0; i < count; ++i) {
                const float g = rising ? gains[static_cast<size_t>(i)] : gains[static_cast<size_t>(count - 1 - i)];
                row[i] = static_cast<float>(static_cast<double>(row[i]) * static_cast<double>(g));
            }
        }
        return chunk;
    };
    return kept->splice(from, from + n, write_run(doc, kept->channels(), n, make));
}

// Loops are measured after mapping, so one lying wholly in a removed part shrinks to zero frames,
// and one that straddles a cut keeps only what remains of it.
std::vector<LoopRange> map_loops(const std::vector<LoopRange>& loops, const TrimMap& map) {
    std::vector<LoopRange> out;
    for (const LoopRange& l : loops) {
        const LoopRange m{map(l.start), map(l.end)};
        if (m.end - m.start >= WF_MIN_LOOP_FRAMES) out.push_back(m);
    }
    return out;
}

// No marker is dropped: those in a removed part land on the nearer edge of the kept part, where
// several may share a frame.
std::vector<Marker> map_markers(const std::vector<Marker>& markers, const TrimMap& map) {
    std::vector<Marker> out = markers;
    for (Marker& m : out) m.frame = map(m.frame);
    return out;
}

}  // namespace

std::shared_ptr<ContentEdit> plan_trim_silence(const WaveDocument& doc, int64_t start, int64_t end, int64_t first,
                                               int64_t last_excl, int64_t micro_frames, std::string label) {
    const SegmentListPtr content = doc.content();
    if (start > end || first > last_excl)
        throw std::invalid_argument(label + ": the kept range [" + std::to_string(first) + ", " +
                                    std::to_string(last_excl) + ") of [" + std::to_string(start) + ", " +
                                    std::to_string(end) + ") is inverted");
    start = std::clamp<int64_t>(start, 0, content->frames());
    end = std::clamp<int64_t>(end, start, content->frames());
    // Each clamp uses the bounds settled just before it, which gives the nesting TrimMap needs;
    // changing their order would break it.
    first = std::clamp(first, start, end);
    last_excl = std::clamp(last_excl, first, end);
    const TrimMap map{start, end, first, last_excl};

    SegmentListPtr kept = std::make_shared<SegmentList>(
        map.kept() > 0 ? content->slice(first, last_excl) : std::vector<Segment>{}, content->channels());
    // Limits a ramp to the kept length; a `micro_frames` of 0 or less means no ramps.
    const int64_t n = std::min(micro_frames, map.kept());
    // Only an edge where something was cut is ramped, as an uncut edge still meets its old
    // neighbour. The second ramp reads the first one's result, so overlapping ramps multiply: with
    // 30 frames kept and n = 20, frames 10 to 19 get both gains.
    if (n > 0 && first > start) kept = ramp(doc, kept, 0, n, true);
    if (n > 0 && last_excl < end) kept = ramp(doc, kept, map.kept() - n, n, false);

    std::vector<Segment> kept_segments = *kept->segments();
    return _edit(doc, content->splice(start, end, std::move(kept_segments)), std::move(label),
                 {.loops = map_loops(doc.loops(), map),
                  .sel = FrameRange{start, start + map.kept()},
                  .cursor = start,
                  .markers = map_markers(doc.markers(), map)});
}

}  // namespace pellisar
