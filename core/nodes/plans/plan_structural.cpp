/*
 * Plans edits by deriving a new segment list from the document's current one and handing it to
 * `_edit` with whatever loops, markers, selection and cursor must change with it. The list and the
 * positions are computed from the same clamped bounds, which keeps loops and markers aligned with
 * the audio. Trim clamps its own window and accepts an inverted one; the other planners share a
 * helper that throws on it.
 */
#include "nodes/plans/plan_structural.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "nodes/marker_loop_rules.h"
#include "nodes/wave_document.h"

namespace pellisar {
namespace {

// Refuses an inverted range, then clamps both ends into the file.
FrameRange clamped_range(const WaveDocument& doc, int64_t start, int64_t end, const std::string& label) {
    // Tested before clamping, which could hide the inversion by moving both ends to the same
    // frame. Clamping keeps the order, so the result never has a negative length: in a 10-frame
    // file, (-5, 20) becomes [0, 10) and (30, 40) becomes the empty [10, 10).
    if (start > end)
        throw std::invalid_argument(label + ": the range starts at " + std::to_string(start) + ", after its end " +
                                    std::to_string(end));
    const int64_t frames = doc.frames();
    return {std::clamp<int64_t>(start, 0, frames), std::clamp<int64_t>(end, 0, frames)};
}

// Zero-length segments pass with any channel count, since they add no audio.
void check_segments(const std::vector<Segment>& segments, int channels, const std::string& label) {
    for (const Segment& s : segments)
        if (s.length > 0 && s.channels() != channels)
            throw std::invalid_argument(label + ": audio of " + std::to_string(s.channels()) +
                                        " channels cannot go into a document of " + std::to_string(channels));
}

}  // namespace

std::shared_ptr<ContentEdit> plan_trim(const WaveDocument& doc, int64_t keep_start, int64_t keep_end,
                                       std::string label) {
    const SegmentListPtr content = doc.content();
    keep_start = std::max<int64_t>(0, keep_start);
    keep_end = std::min(content->frames(), keep_end);
    // The window can still be inverted after clamping: in a 100-frame file, 120 to 200 becomes 120
    // to 100, a difference of -20 that is raised to 0.
    const int64_t span = std::max<int64_t>(0, keep_end - keep_start);
    std::vector<Segment> kept = span > 0 ? content->slice(keep_start, keep_end) : std::vector<Segment>{};
    // The channel count is given explicitly, so it stays known even when no segment is kept.
    auto after = std::make_shared<SegmentList>(std::move(kept), content->channels());
    return _edit(doc, std::move(after), std::move(label),
                 {.loops = keep_loops(doc.loops(), keep_start, keep_end),
                  .sel = FrameRange{0, span},
                  .cursor = 0,
                  .markers = keep_markers(doc.markers(), keep_start, keep_end)});
}

std::shared_ptr<ContentEdit> plan_replace(const WaveDocument& doc, int64_t start, int64_t end,
                                          std::vector<Segment> segments, std::string label) {
    const FrameRange r = clamped_range(doc, start, end, label);
    const SegmentListPtr content = doc.content();
    check_segments(segments, content->channels(), label);
    // Must be taken before `segments` is moved into the splice. Replacing [100, 150) with 80
    // frames selects [100, 180) and moves the audio behind it 30 frames later; with no segments
    // the call is a plain delete, and with start equal to end a plain insert.
    const int64_t new_len = total_length(segments);
    auto after = content->splice(r.start, r.end, std::move(segments));
    return _edit(doc, std::move(after), std::move(label),
                 {.loops = shift_loops(doc.loops(), r.start, r.end, new_len),
                  .sel = FrameRange{r.start, r.start + new_len},
                  .cursor = r.start,
                  .markers = shift_markers(doc.markers(), r.start, r.end, new_len)});
}

std::shared_ptr<ContentEdit> plan_gain(const WaveDocument& doc, int64_t start, int64_t end, const GainT& gain,
                                       std::string label) {
    const FrameRange r = clamped_range(doc, start, end, label);
    const SegmentListPtr content = doc.content();
    // Hands the current list back as the result, so the edit changes no audio.
    if (r.length() <= 0) return _edit(doc, content, std::move(label));
    return _edit(doc, content->with_gain(r.start, r.end, gain), std::move(label));
}

// Order against plan_gain matters, because a gain also scales the offset already there: a bias of
// 0.1 followed by a gain of 0.5 leaves 0.05, while the gain followed by the bias leaves 0.1.
std::shared_ptr<ContentEdit> plan_bias(const WaveDocument& doc, int64_t start, int64_t end, const GainT& bias,
                                       std::string label) {
    const FrameRange r = clamped_range(doc, start, end, label);
    const SegmentListPtr content = doc.content();
    if (r.length() <= 0) return _edit(doc, content, std::move(label));
    return _edit(doc, content->with_bias(r.start, r.end, bias), std::move(label));
}

std::shared_ptr<ContentEdit> plan_reverse(const WaveDocument& doc, int64_t start, int64_t end) {
    std::string label = "Reverse";
    const FrameRange r = clamped_range(doc, start, end, label);
    const SegmentListPtr content = doc.content();
    if (r.length() <= 0) return _edit(doc, content, std::move(label));
    // Loops and markers are mirrored within the same clamped range as the audio: reversing [100,
    // 200) puts the sample of frame 110 at frame 189.
    return _edit(doc, content->with_reverse(r.start, r.end), std::move(label),
                 {.loops = mirror_loops(doc.loops(), r.start, r.end),
                  .markers = mirror_markers(doc.markers(), r.start, r.end)});
}

}  // namespace pellisar
