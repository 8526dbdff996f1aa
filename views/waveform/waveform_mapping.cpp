// The waveform item's geometry, frame ↔ x mapping and hit tests.
#include <algorithm>
#include <cmath>

#include "nodes/wave_document.h"
#include "waveform/waveform_constants.h"
#include "waveform/waveform_item.h"

namespace pellisar {
namespace {

// The nearest candidate within `grab` of x; a later candidate wins a tie.
template <class Candidates>
std::optional<size_t> nearest_within(const Candidates& xs, double x, double grab) {
    std::optional<size_t> best;
    double best_distance = grab;
    for (size_t i = 0; i < xs.size(); ++i) {
        const double d = std::abs(xs[i] - x);
        // With ≤ in both tests a candidate exactly `grab` away still counts, and of two equally
        // near ones the second replaces the first. A NaN x fails both and finds nothing.
        if (d <= grab && d <= best_distance) {
            best = i;
            best_distance = d;
        }
    }
    return best;
}

}  // namespace

// Computed afresh on every call from the size, the channel count and the chrome scale, so the
// getters below need no invalidation when one of these changes. Without a document the channel
// count is passed as none, not as 0.
WaveformLayout WaveformItem::layout() const {
    const std::optional<int> channels = _doc ? std::optional<int>(_doc->channels()) : std::nullopt;
    return compute_waveform_layout(_width, _height, channels, _chrome_scale);
}

double WaveformItem::raw_plot_height() const { return layout().raw_plot_height; }
double WaveformItem::ruler_height() const { return layout().ruler_height; }
LaneMetrics WaveformItem::lane_metrics() const { return layout().lanes; }
std::optional<std::vector<int>> WaveformItem::db_ladder() const { return layout().ladder; }
double WaveformItem::gutter_width() const { return layout().gutter_width; }
QRectF WaveformItem::draw_rect() const { return layout().plot; }

double WaveformItem::px_per_frame() const {
    if (!_doc) return 0.0;
    const int64_t span = _doc->view_frames();
    return span > 0 ? draw_rect().width() / double(span) : 0.0;
}

double WaveformItem::x_at_frame(int64_t frame) const {
    const QRectF plot = draw_rect();
    if (!_doc) return plot.left();
    const FrameRange view = _doc->view();
    if (view.length() <= 0) return plot.left();
    // Not clamped: a frame outside the view gives an x outside the plot, and the painters clip for
    // themselves. With the view 1000..3000, plot left 40 and width 800, frame 1500 lands at 40 +
    // 500 / 2000 * 800 = 240.
    return plot.left() + double(frame - view.start) / double(view.length()) * plot.width();
}

// With four visible frames on a plot 800 wide each span is 200 wide, so frame 1 of a view starting
// at 0 is drawn at 300 past the plot's left edge, not at 200.
double WaveformItem::x_at_sample(int64_t frame) const { return x_at_frame(frame) + px_per_frame() / 2.0; }

int64_t WaveformItem::frame_at_x(double x) const {
    const QRectF plot = draw_rect();
    if (!_doc || plot.width() <= 0.0 || !std::isfinite(x)) return 0;
    const FrameRange view = _doc->view();
    // The epsilon keeps an x that came from x_at_frame from falling to the frame before when the
    // division lands a hair under a whole number.
    const double offset = std::floor((x - plot.left()) / plot.width() * double(view.length()) + WF_FRAME_EPSILON);
    // Clamped in floating point first: a far-off x must not overflow the conversion.
    const double clamped = std::clamp(offset, 0.0, double(view.length()));
    // view.end itself is a possible result, so a drag to the right edge can reach the exclusive
    // end of a range. Both clamps rely on view.start ≤ view.end.
    const int64_t frame = std::clamp<int64_t>(view.start + int64_t(clamped), view.start, view.end);
    return std::clamp<int64_t>(frame, 0, _doc->frames());
}

double WaveformItem::frames_per_px() const {
    if (!_doc) return 1.0;
    const double w = draw_rect().width();
    const int64_t span = _doc->view_frames();
    if (w <= 0.0 || span <= 0) return 1.0;
    return double(span) / w;
}

std::optional<int> WaveformItem::lane_at_y(double y) const {
    if (!_doc) return std::nullopt;
    const WaveformLayout l = layout();
    const double r = y - l.plot.top();
    // Written as a negation so that a NaN y is rejected as well.
    if (!(r >= 0.0) || r > l.plot.height()) return std::nullopt;
    const double pitch = l.lanes.lane_height + l.lanes.gap;
    if (pitch <= 0.0) return std::nullopt;
    // Each lane owns its height plus the gap below it. With lanes 90 high and a gap of 10, r = 95
    // gives index 0 but lies 95 > 90 into it, hence in the gap; r = 100 is the top of lane 1.
    const auto index = int64_t(std::floor(r / pitch));
    // Without a gap, the plot's bottom edge divides to one past the last lane.
    if (index >= _doc->channels()) return std::nullopt;
    if (r - double(index) * pitch > l.lanes.lane_height) return std::nullopt;
    return int(index);
}

std::optional<std::vector<int>> WaveformItem::channels_at_y(double y) const {
    if (!_doc || _doc->channels() <= 1) return std::nullopt;
    const QRectF plot = draw_rect();
    const double half = plot.height() / 2.0;
    if (half <= 0.0) return std::nullopt;
    // The band is measured from the plot's centre to both sides: in a plot 200 high it reaches 100
    // * WF_CHANNEL_PICK_CENTER_FRAC up and down.
    if (std::abs(y - plot.center().y()) <= half * WF_CHANNEL_PICK_CENTER_FRAC) return std::nullopt;
    const std::optional<int> lane = lane_at_y(y);
    if (!lane) return std::nullopt;
    return std::vector<int>{*lane};
}

std::optional<int> WaveformItem::marker_at_x(double x) const {
    if (!_doc) return std::nullopt;
    std::vector<double> xs;
    // No marker is skipped, even one outside the view, so a position in xs is also the marker's
    // index.
    for (const Marker& m : _doc->markers()) xs.push_back(x_at_sample(m.frame));
    const std::optional<size_t> hit = nearest_within(xs, x, WF_MARKER_GRAB_PX);
    return hit ? std::optional<int>(int(*hit)) : std::nullopt;
}

std::optional<WaveformItem::LoopEdgeHit> WaveformItem::loop_edge_at_x(double x) const {
    if (!_doc) return std::nullopt;
    std::vector<double> xs;
    for (const LoopRange& loop : _doc->loops()) {
        xs.push_back(x_at_sample(loop.start));
        xs.push_back(x_at_sample(loop.end));
    }
    const std::optional<size_t> hit = nearest_within(xs, x, WF_LOOP_GRAB_PX);
    if (!hit) return std::nullopt;
    // Each loop put two entries into xs, start then end, so hit 5 is loop 5 / 2 = 2 and, being
    // odd, its end. Skipping a loop above would break this.
    return LoopEdgeHit{int(*hit / 2), *hit % 2 == 0 ? "start" : "end"};
}

std::optional<std::string> WaveformItem::selection_edge_at_x(double x) const {
    if (!_doc || !_doc->has_selection()) return std::nullopt;
    const FrameRange sel = _doc->selection();
    // The end comes second so that it wins a tie.
    const std::vector<double> xs{x_at_sample(sel.start), x_at_sample(sel.end)};
    const std::optional<size_t> hit = nearest_within(xs, x, WF_SEL_GRAB_PX);
    if (!hit) return std::nullopt;
    return std::string(*hit == 0 ? "start" : "end");
}

std::optional<int> WaveformItem::loop_at_frame(int64_t frame) const {
    if (!_doc) return std::nullopt;
    const std::optional<size_t> index = _doc->loop_at(frame);
    return index ? std::optional<int>(int(*index)) : std::nullopt;
}

int64_t WaveformItem::frame_at_scene_pos(QPointF scene_pos) const {
    if (!_doc) return 0;
    return frame_at_x(mapFromScene(scene_pos).x());
}

std::optional<int> WaveformItem::loop_at_scene_pos(QPointF scene_pos) const {
    if (!_doc) return std::nullopt;
    const QPointF pos = mapFromScene(scene_pos);
    // frame_at_x clamps, so without this test a point beyond the item would report the loop at the
    // view's edge.
    if (!boundingRect().contains(pos)) return std::nullopt;
    return loop_at_frame(frame_at_x(pos.x()));
}

}  // namespace pellisar
