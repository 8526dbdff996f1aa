/*
 * Plans loop crossfades and transient markers, and searches a range for a loop. The crossfade
 * heart finds the loop that equals the range, optionally nudges it, works out how many frames fit,
 * and only then asks the planner for an edit, so its refusals come before any planning. The loop
 * search gives figures alone. Transient detection is split in two, a search for frames and a pure
 * function that merges them into a marker list, so the two can run apart or together in
 * detect_transients_heart.
 */
#include "operations/loop_hearts.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string_view>

#include "helpers_dsp/combine.h"
#include "helpers_dsp/loop_finder.h"
#include "helpers_dsp/zero_crossing.h"
#include "nodes/edit_commands.h"
#include "nodes/marker_loop_rules.h"
#include "nodes/plan_support/plan_values.h"
#include "nodes/plans/plan_loops.h"
#include "nodes/plans/plan_transients.h"

namespace pellisar {
namespace {

constexpr std::string_view CROSS_LOOP_LABEL = "Cross Loop";
constexpr std::string_view DETECT_LABEL = "Detect Transients";

// Both points must match exactly; a range that is one frame off finds no loop.
int64_t index_of_loop(const WaveDocument& doc, FrameRange range) {
    const std::vector<LoopRange>& loops = doc.loops();
    for (size_t i = 0; i < loops.size(); ++i)
        if (loops[i].start == range.start && loops[i].end == range.end) return static_cast<int64_t>(i);
    return -1;
}

// The loop as the planner nudges it: both points to their nearest zero crossings when
// the loop stays a loop.
LoopRange nudged_loop(const WaveDocument& doc, LoopRange loop) {
    // This pointer keeps the content alive for the reader below, which captures it by reference.
    const SegmentListPtr content = doc.content();
    const FrameReadFn read = [&content](int64_t s, int64_t e) { return content->read_whole(s, e); };
    const int64_t a = find_zero_crossing_read(read, content->frames(), loop.start, WF_ZERO_CROSS_WINDOW);
    const int64_t b = find_zero_crossing_read(read, content->frames(), loop.end, WF_ZERO_CROSS_WINDOW);
    // Both points move or neither does: when the crossings lie too close together, or cross over,
    // the loop stays as it was.
    if (b - a >= WF_MIN_LOOP_FRAMES) return {a, b};
    return loop;
}

// The crossfade the values ask for on a loop of `length` frames, in whole frames.
int64_t wanted_frames(const ProcessValues& values, int64_t length, int64_t sample_rate) {
    const std::string label(CROSS_LOOP_LABEL);
    const bool percent = value_text(values, CROSS_LOOP_KEY_UNIT, FADE_UNIT_DEFAULT, label) == FADE_UNIT_PERCENT;
    const double amount = value_number(values, CROSS_LOOP_KEY_LENGTH, 0.0, label);
    // Percent is taken of the loop, milliseconds of the sample rate: 10 percent of 48000 frames is
    // 4800, and 10 ms at 48000 Hz is 480.
    const double want =
        percent ? static_cast<double>(length) * amount / 100.0 : amount * static_cast<double>(sample_rate) / 1000.0;
    const double frames = std::nearbyint(want);
    // The cap lies below the largest int64_t, so the cast stays defined for huge amounts; negative
    // amounts and NaN fail the comparison and give 0.
    return frames > 0.0 ? static_cast<int64_t>(std::min(frames, 9.0e18)) : 0;
}

}  // namespace

HeartResult cross_loop_heart(const WaveDocument& doc, const HeartCall& call) {
    HeartResult result;
    const int64_t index = index_of_loop(doc, call.range);
    result.figures["index"] = index;
    result.figures["refused"] = "";
    if (index < 0) return result;
    const std::string label(CROSS_LOOP_LABEL);
    const bool wrap = value_text(call.values, CROSS_LOOP_KEY_MODE, CROSS_LOOP_MODE_DEFAULT, label) == CROSS_LOOP_WRAP;
    const LoopRange original{call.range.start, call.range.end};
    // Tested on the loop before any nudge. Wrap is let through here and meets its limit further
    // down.
    if (crossfade_limit(original.start, original.end, doc.frames(), wrap) <= 0 && !wrap) {
        result.figures["refused"] = "at_start";
        return result;
    }
    const bool nudge = value_flag(call.values, CROSS_LOOP_KEY_NUDGE, false, label);
    const LoopRange loop = nudge ? nudged_loop(doc, original) : original;
    const int64_t length = loop.end - loop.start;
    const int64_t half = length / 2;
    int64_t limit = crossfade_limit(loop.start, loop.end, doc.frames(), wrap);
    // Wrap moves the loop start past the blended frames, and the loop must stay a loop.
    if (wrap) limit = std::min(limit, length - WF_MIN_LOOP_FRAMES);
    // The subtraction for wrap goes negative on a loop shorter than the minimum, and a crossfade
    // cannot have fewer than 0 frames.
    limit = std::max<int64_t>(0, limit);
    const int64_t wanted = wanted_frames(call.values, length, doc.sample_rate());
    const int64_t used = std::min(wanted, limit);
    // A crossfade of no frames still records a nudge that moved the loop.
    if (used <= 0 && loop == original) {
        result.figures["refused"] = "no_frames";
        return result;
    }
    // The planner gets the values, not the numbers worked out above, so the nudge, the limit and
    // the rounding here must stay in step with its own, or the figures would describe another
    // edit.
    const std::shared_ptr<ContentEdit> edit =
        plan_cross_loop(doc, index, call.values, call.label.empty() ? label : call.label);
    result.edit = edit;
    result.figures["used"] = used;
    result.figures["wanted"] = wanted;
    result.figures["limit"] = limit;
    result.figures["half"] = limit == half;
    result.figures["nudged"] = loop != original;
    // Where the loop stands once the edit is in (wrap starts it after the blend).
    const int64_t start = wrap ? loop.start + used : loop.start;
    result.figures["start"] = start;
    result.figures["end"] = loop.end;
    return result;
}

double percent_label_value(const ProcessValues& value, double fallback) {
    if (value.is_number()) return value.get<double>();
    if (!value.is_string()) return fallback;
    std::string text = value.get<std::string>();
    // At most one percent sign is dropped, and only digits may remain: "20%" gives 20, while
    // "12.5%", "-5%" and "%" give the fallback. A value that is already a number is returned as it
    // is.
    if (!text.empty() && text.back() == '%') text.pop_back();
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return fallback;
    return std::stod(text);
}

HeartResult find_loop_heart(const WaveDocument& doc, const HeartCall& call) {
    const int64_t a = std::max<int64_t>(0, call.range.start);
    const int64_t b = std::min(doc.frames(), call.range.end);
    // A missing key becomes a null value, which percent_label_value answers with the fallback.
    const auto text_of = [&call](std::string_view key) {
        const auto found = call.values.find(std::string(key));
        return found == call.values.end() ? ProcessValues() : *found;
    };
    FindLoopOptions options;
    options.ignore_start_pct = percent_label_value(text_of("ignore_start_pct"), FIND_LOOP_IGNORE_START_DEFAULT);
    options.ignore_tail_pct = percent_label_value(text_of("ignore_tail_pct"), FIND_LOOP_IGNORE_TAIL_DEFAULT);
    options.min_loop_ms = value_number(call.values, "min_loop_ms", FIND_LOOP_MIN_MS_DEFAULT, "Find Loop");
    options.quality = value_text(call.values, "quality", FIND_LOOP_QUALITY_DEFAULT, "Find Loop");
    options.offset = a;
    options.token = call.run.token;
    options.progress = call.run.progress;
    // The search counts frames from 0 at the range's start, so each read is shifted by a: with a
    // at 1000, frames 0 to 100 come from 1000 to 1100. The same a goes into the options as offset.
    const FrameReadFn read = [&doc, a](int64_t x, int64_t y) { return doc.read(a + x, a + y); };
    const FoundLoop found = find_loop_points(read, std::max<int64_t>(0, b - a), doc.sample_rate(), options);
    HeartResult result;
    result.figures = {{"start", found.start},
                      {"end", found.end},
                      {"trimmed", found.info.trimmed},
                      {"window", found.info.window},
                      {"hop", found.info.hop}};
    return result;
}

std::vector<int64_t> transient_frames(const WaveDocument& doc, const HeartCall& call, bool snap) {
    return detect_transient_frames(doc, call.range.start, call.range.end, call.values, call.run.token,
                                   call.run.progress, EDIT_CHUNK_FRAMES, snap);
}

TransientMarkers transient_markers(const std::vector<Marker>& markers, const std::vector<int64_t>& found,
                                   FrameRange range, bool replace) {
    TransientMarkers out;
    for (const Marker& marker : markers) {
        // The range is half open, so a marker exactly at range.end stays. With replace, a range of
        // 0 to 100, markers at 10 and 100 and found frames 10, 50 and 100, one marker is removed
        // and two are added, since 100 is still taken.
        if (replace && marker.frame >= range.start && marker.frame < range.end) {
            ++out.removed;
            continue;
        }
        out.markers.push_back(marker);
    }
    for (const int64_t frame : found) {
        // Looks in the growing output list, so a frame that occurs twice in found is added once.
        const bool taken =
            std::any_of(out.markers.begin(), out.markers.end(), [frame](const Marker& m) { return m.frame == frame; });
        if (taken) continue;
        // The name is drawn from the list built so far, which already holds the markers added
        // before this one.
        out.markers.push_back({frame, next_marker_name(out.markers)});
        ++out.added;
    }
    out.markers = renumber_markers(std::move(out.markers));
    return out;
}

HeartResult detect_transients_heart(const WaveDocument& doc, const HeartCall& call) {
    const std::vector<int64_t> found = transient_frames(doc, call);
    const bool replace = value_flag(call.values, "replace", false, DETECT_LABEL);
    const TransientMarkers planned = transient_markers(doc.markers(), found, call.range, replace);
    HeartResult result;
    result.figures = {{"found", found.size()}, {"added", planned.added}, {"removed", planned.removed}};
    // A search that finds nothing gives no edit even with replace on, so the document keeps its
    // markers; an unchanged list gives none either, which avoids an empty undo step.
    if (!found.empty() && planned.markers != doc.markers())
        result.edit = std::make_shared<SetMarkers>(doc.markers(), planned.markers,
                                                   call.label.empty() ? std::string(DETECT_LABEL) : call.label);
    return result;
}

}  // namespace pellisar
