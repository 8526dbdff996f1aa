/*
 * Carries markers and loops through an edit and generates marker names. The next name is worked
 * out on decimal text, so a long number cannot overflow an integer. A replacement sends markers
 * and both loop ends through one shared point rule, and mapped loops are then checked against the
 * minimum length.
 */
#include "nodes/marker_loop_rules.h"

#include <algorithm>

#include "common/core_constants.h"

namespace pellisar {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The digits of a generated name without leading zeros ("0" for all zeros).
std::string_view auto_number(std::string_view name) {
    // The name must have passed `_is_auto_name`, since the prefix is cut off unchecked. The result
    // is a view into that name, which must outlive it.
    std::string_view digits = name.substr(MARKER_AUTO_PREFIX.size());
    const size_t first = digits.find_first_not_of('0');
    return first == std::string_view::npos ? std::string_view("0") : digits.substr(first);
}

// Right only without leading zeros: then the longer number is the larger, as 10 is above 9, and
// equal lengths compare as text.
bool number_less(std::string_view a, std::string_view b) {
    return a.size() != b.size() ? a.size() < b.size() : a < b;
}

// Decimal text plus one, for numbers of any length.
std::string plus_one(std::string_view number) {
    std::string out(number);
    for (size_t i = out.size(); i-- > 0;) {
        if (out[i] != '9') {
            ++out[i];
            return out;
        }
        // A 9 turns to 0 and the carry moves left: 199 gives 200, while 99 runs out of digits as
        // 00 and gets a 1 in front.
        out[i] = '0';
    }
    return "1" + out;
}

// With [100, 200) replaced by 30 frames, delta is -70: 250 goes to 180 and 150 to 100. For an
// insertion, where start equals end, a point exactly there stays because that test comes first.
int64_t shift_point(int64_t p, int64_t start, int64_t end, int64_t delta) {
    if (p <= start) return p;
    if (p >= end) return p + delta;
    return start;
}

}  // namespace

bool _is_auto_name(std::string_view name) {
    if (name.size() <= MARKER_AUTO_PREFIX.size() || !name.starts_with(MARKER_AUTO_PREFIX)) return false;
    return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(MARKER_AUTO_PREFIX.size()), name.end(), is_digit);
}

std::string next_marker_name(const std::vector<Marker>& markers) {
    std::string_view highest = "0";
    for (const Marker& m : markers)
        if (_is_auto_name(m.name) && number_less(highest, auto_number(m.name))) highest = auto_number(m.name);
    return std::string(MARKER_AUTO_PREFIX) + plus_one(highest);
}

std::vector<Marker> renumber_markers(std::vector<Marker> markers) {
    std::stable_sort(markers.begin(), markers.end(), [](const Marker& a, const Marker& b) { return a.frame < b.frame; });
    int64_t n = 0;
    for (Marker& m : markers)
        if (_is_auto_name(m.name)) m.name = std::string(MARKER_AUTO_PREFIX) + std::to_string(++n);
    return markers;
}

std::vector<Marker> _cues_to_markers(const std::vector<CuePoint>& cues) {
    std::vector<Marker> out;
    out.reserve(cues.size());
    for (const CuePoint& c : cues) out.push_back({c.frame, c.label, c.id});
    return out;
}

std::vector<Marker> shift_markers(const std::vector<Marker>& markers, int64_t start, int64_t end, int64_t new_len) {
    const int64_t delta = new_len - (end - start);
    std::vector<Marker> out = markers;
    for (Marker& m : out) m.frame = shift_point(m.frame, start, end, delta);
    return out;
}

std::vector<LoopRange> shift_loops(const std::vector<LoopRange>& loops, int64_t start, int64_t end, int64_t new_len) {
    const int64_t delta = new_len - (end - start);
    std::vector<LoopRange> out;
    for (const LoopRange& l : loops) {
        // A loop with both ends strictly inside the replaced range has both moved to start, so no
        // length is left and it is dropped.
        const LoopRange m{shift_point(l.start, start, end, delta), shift_point(l.end, start, end, delta)};
        if (m.end - m.start >= WF_MIN_LOOP_FRAMES) out.push_back(m);
    }
    return out;
}

std::vector<Marker> keep_markers(const std::vector<Marker>& markers, int64_t keep_start, int64_t keep_end) {
    std::vector<Marker> out;
    for (Marker m : markers) {
        if (m.frame < keep_start || m.frame >= keep_end) continue;
        m.frame -= keep_start;
        out.push_back(std::move(m));
    }
    return out;
}

std::vector<LoopRange> keep_loops(const std::vector<LoopRange>& loops, int64_t keep_start, int64_t keep_end) {
    // An inverted window counts as empty, which keeps the upper bound from falling below the lower
    // one, as std::clamp requires.
    const int64_t span = std::max<int64_t>(0, keep_end - keep_start);
    const int64_t hi = keep_start + span;
    std::vector<LoopRange> out;
    for (const LoopRange& l : loops) {
        const LoopRange m{std::clamp(l.start, keep_start, hi) - keep_start, std::clamp(l.end, keep_start, hi) - keep_start};
        if (m.end - m.start >= WF_MIN_LOOP_FRAMES && m.start < span) out.push_back(m);
    }
    return out;
}

std::vector<Marker> mirror_markers(const std::vector<Marker>& markers, int64_t start, int64_t end) {
    std::vector<Marker> out = markers;
    // The last frame inside is end - 1, hence the extra 1: in [100, 200), 100 goes to 199.
    for (Marker& m : out)
        if (start <= m.frame && m.frame < end) m.frame = start + end - 1 - m.frame;
    return out;
}

std::vector<LoopRange> mirror_loops(const std::vector<LoopRange>& loops, int64_t start, int64_t end) {
    std::vector<LoopRange> out;
    for (LoopRange l : loops) {
        // Loop ends are exclusive, so no 1 is taken off, and the ends swap roles: in [100, 200),
        // [110, 130) becomes [170, 190).
        if (start <= l.start && l.end <= end) l = {start + end - l.end, start + end - l.start};
        if (l.end - l.start >= WF_MIN_LOOP_FRAMES) out.push_back(l);
    }
    std::sort(out.begin(), out.end(),
              [](const LoopRange& a, const LoopRange& b) { return a.start != b.start ? a.start < b.start : a.end < b.end; });
    return out;
}

}  // namespace pellisar
