/*
 * Makes loops repeat smoothly by blending the frames before the loop end with frames that lead up
 * to the point where playback resumes. Both plans check the loop against the file, settle a
 * crossfade length that fits, and hand the work to one blend helper. That helper replaces a
 * stretch with a new one of equal length, so the file's length and the positions of other marks
 * still hold. New loop positions travel in the edit; the document itself is only read here.
 */
#include "nodes/plans/plan_loops.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>
#include <vector>

#include "common/core_constants.h"
#include "helpers_dsp/combine.h"
#include "helpers_dsp/seam_crossfade.h"
#include "helpers_dsp/zero_crossing.h"
#include "nodes/plan_support/chunked_write.h"
#include "nodes/plan_support/plan_values.h"
#include "nodes/wave_document.h"

namespace pellisar {
namespace {

// Built by appending: GCC 12 at -O3 reports a false overlap for a literal put in front
// of a temporary string ("(" + std::to_string(a)).
std::string loop_text(int64_t a, int64_t b) {
    std::string text = "(";
    text += std::to_string(a);
    text += ", ";
    text += std::to_string(b);
    text += ')';
    return text;
}

// Loops are half-open, so an end equal to `frames` is allowed. Later clamps and index arithmetic
// rely on this check having passed.
void check_loop(int64_t a, int64_t b, int64_t frames, const std::string& label) {
    if (a < 0 || b > frames || b - a < WF_MIN_LOOP_FRAMES)
        throw std::invalid_argument(label + ": the loop " + loop_text(a, b) + " does not fit in a file of " +
                                    std::to_string(frames) + " frames");
}

// [b − n, b) replaced by the blend of itself (falling) with [head, head + n) (rising).
SegmentListPtr blend_loop_end(const WaveDocument& doc, const SegmentListPtr& content, int64_t b, int64_t head, int64_t n,
                              std::string_view shape) {
    // Both sides are read from the original content, so a chunk does not depend on blended frames
    // written before it. `pos` and the full length `n` go along so that one fade spans all chunks
    // instead of restarting in each.
    const ChunkMaker blend = [&](int64_t pos, int64_t count) {
        const Block tail = content->read_whole(b - n + pos, b - n + pos + count);
        const Block rising = content->read_whole(head + pos, head + pos + count);
        return crossfade_part(tail, 1.0, rising, 1.0, n, pos, shape);
    };
    return content->splice(b - n, b, write_run(doc, content->channels(), n, blend));
}

struct CrossLoopRequest {
    bool wrap = false;
    bool nudge = false;
    std::string shape;
    bool percent = false;
    // A percentage of the loop length when `percent` is set, otherwise milliseconds.
    double length = 0.0;
};

CrossLoopRequest read_cross_loop_request(const ProcessValues& values, const std::string& label) {
    CrossLoopRequest r;
    r.wrap = value_text(values, CROSS_LOOP_KEY_MODE, CROSS_LOOP_MODE_DEFAULT, label) == CROSS_LOOP_WRAP;
    r.nudge = value_flag(values, CROSS_LOOP_KEY_NUDGE, false, label);
    // A label missing from the table falls back to the sine shape instead of raising.
    r.shape = std::string(FADE_SHAPE_BY_LABEL.find(value_text(values, CROSS_LOOP_KEY_SHAPE, "Sine", label)).value_or("sine"));
    r.percent = value_text(values, CROSS_LOOP_KEY_UNIT, FADE_UNIT_DEFAULT, label) == FADE_UNIT_PERCENT;
    r.length = value_number(values, CROSS_LOOP_KEY_LENGTH, 0.0, label);
    return r;
}

// The wanted crossfade in whole frames (halves to even), kept within [0, limit].
int64_t crossfade_frames(const CrossLoopRequest& r, int64_t loop_length, int64_t sample_rate, int64_t limit) {
    // 10 ms at 44100 Hz gives 441 frames; 25 % of a 2002-frame loop gives 500.5, which rounds to
    // 500.
    const double want = r.percent ? static_cast<double>(loop_length) * r.length / 100.0
                                  : r.length * static_cast<double>(sample_rate) / 1000.0;
    const double frames = std::nearbyint(want);
    // Written as a negated comparison so that NaN also ends up as 0, along with negative lengths.
    if (!(frames > 0.0)) return 0;
    // Compared as doubles before the cast, because a huge or infinite length would not fit in
    // int64_t.
    return frames >= static_cast<double>(limit) ? limit : static_cast<int64_t>(frames);
}

}  // namespace

std::shared_ptr<ContentEdit> plan_find_loop(const WaveDocument& doc, int64_t loop_start, int64_t loop_end,
                                            int64_t crossfade_frames, std::string label) {
    const SegmentListPtr content = doc.content();
    check_loop(loop_start, loop_end, content->frames(), label);
    // The rising side is taken from before the loop start, so the fade cannot exceed loop_start.
    // For a loop [300, 5300) and 1000 frames asked, xf is 300 and [5000, 5300) is blended with [0,
    // 300). A loop starting at frame 0 gets no blend.
    const int64_t xf = std::clamp<int64_t>(crossfade_frames, 0, std::min(loop_end - loop_start, loop_start));
    // The seam blend is crossfade_seam: the sine shape over xf frames.
    const SegmentListPtr after = xf > 0 ? blend_loop_end(doc, content, loop_end, loop_start - xf, xf, "sine") : content;
    return _edit(doc, after, std::move(label), {.loops = std::vector<LoopRange>{{loop_start, loop_end}}});
}

std::shared_ptr<ContentEdit> plan_cross_loop(const WaveDocument& doc, int64_t index, const ProcessValues& values,
                                             std::string label) {
    const CrossLoopRequest request = read_cross_loop_request(values, label);
    const SegmentListPtr content = doc.content();
    std::vector<LoopRange> loops = doc.loops();
    // An index that names no loop gives an edit with the content unchanged, not an error.
    if (index < 0 || index >= static_cast<int64_t>(loops.size())) return _edit(doc, content, std::move(label));
    // A reference into the local copy of the list, so changes to `loop` reach the list handed to
    // the edit.
    LoopRange& loop = loops[static_cast<size_t>(index)];
    const int64_t frames = content->frames();
    check_loop(loop.start, loop.end, frames, label);

    bool moved = false;
    if (request.nudge) {
        const FrameReadFn read = [&content](int64_t s, int64_t e) { return content->read_whole(s, e); };
        const int64_t na = find_zero_crossing_read(read, frames, loop.start, WF_ZERO_CROSS_WINDOW);
        const int64_t nb = find_zero_crossing_read(read, frames, loop.end, WF_ZERO_CROSS_WINDOW);
        // Both ends move together or not at all: if the crossings lie too close for a valid loop,
        // the original positions stay.
        if (nb - na >= WF_MIN_LOOP_FRAMES && (na != loop.start || nb != loop.end)) {
            loop = {na, nb};
            moved = true;
        }
    }
    const int64_t a = loop.start;
    const int64_t b = loop.end;
    int64_t limit = crossfade_limit(a, b, frames, request.wrap);
    // Wrap moves the loop start past the blended frames; the loop must stay a loop.
    if (request.wrap) limit = std::min(limit, b - a - WF_MIN_LOOP_FRAMES);
    const int64_t n = crossfade_frames(request, b - a, doc.sample_rate(), std::max<int64_t>(0, limit));
    // Even without a crossfade, a nudge that moved the loop must still be recorded, so the new
    // list goes out with the old content.
    if (n <= 0) {
        if (!moved) return _edit(doc, content, std::move(label));
        return _edit(doc, content, std::move(label), {.loops = std::move(loops)});
    }
    // For the loop [1000, 5000) and n = 200, wrap blends [4800, 5000) with [1000, 1200) and the
    // loop becomes [1200, 5000). Otherwise the blend takes [800, 1000) and the loop keeps its
    // start; n must then not exceed a, or the read would begin before frame 0.
    const int64_t head = request.wrap ? a : a - n;
    const SegmentListPtr after = blend_loop_end(doc, content, b, head, n, request.shape);
    // The blend ends on the frame before `head + n`; playback must go on from there.
    if (request.wrap) loop.start = a + n;
    // Copied first because the return moves `loops` away, and `loop` refers into it.
    const LoopRange used = loop;
    return _edit(doc, after, std::move(label),
                 {.loops = std::move(loops), .sel = FrameRange{used.start, used.end}, .cursor = used.start});
}

}  // namespace pellisar
