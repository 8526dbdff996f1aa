// The live layers of the waveform item: the time ruler, the level gutter and the
// overlays (drop preview, markers, loops, selection, cursor, playhead), painted over
// the cached raster on every paint.
#include <QFontMetricsF>
#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <span>

#include "app_constants/services_constants.h"
#include "nodes/wave_document.h"
#include "waveform/ruler_labels.h"
#include "waveform/waveform_constants.h"
#include "waveform/waveform_item.h"

namespace pellisar {
namespace {

// A tick value this little below zero is taken as rounding noise and labelled as 0; a lower one
// lies before the file and gets no label.
constexpr double RULER_VALUE_TOLERANCE = 1e-9;

bool within(double x, double lo, double hi) { return x >= lo && x <= hi; }

// Leaves the painter with no pen and with this brush, so a caller must set its pen again before it
// draws a line or text.
void fill_triangle(QPainter& p, const QBrush& brush, QPointF a, QPointF b, QPointF c) {
    p.setPen(Qt::NoPen);
    p.setBrush(brush);
    const QPointF points[3] = {a, b, c};
    p.drawPolygon(points, 3);
}

// The ruler's ticks in one unit: frames in "samples" mode, seconds in "hms" mode.
struct RulerScale {
    // step, first and last are in the scale's unit, and frames_per_unit converts them to frames:
    // it is 1 in samples mode and the sample rate in time mode.
    double step = 1.0;
    double first = 0.0;
    double last = 0.0;            // the view's end in the same unit
    double frames_per_unit = 1.0;
    int decimals = 0;
    bool samples = false;

    double value_at(int k) const { return first + step * double(k); }
    // Lets values run up to one step past the view's end; the x tests in ruler_marks drop those
    // that fall outside the plot.
    bool in_range(double v) const { return v <= last + step; }
};

QString ruler_label(const RulerScale& s, double value) {
    if (s.samples) return QString::number(int64_t(std::nearbyint(value)));
    return QString::fromStdString(fmt_ruler_time(value, s.decimals));
}

RulerScale ruler_scale_at(const WaveDocument& doc, double plot_width, bool samples, double min_spacing) {
    const FrameRange view = doc.view();
    // The lower bounds of 1 here and on the rate keep an empty view or a zero sample rate from
    // causing a division by zero.
    const double span = double(std::max<int64_t>(1, view.length()));
    const double rate = double(std::max<int64_t>(1, doc.sample_rate()));
    RulerScale s;
    s.samples = samples;
    if (samples) {
        s.step = double(ruler_step(span, plot_width, min_spacing, std::span<const int64_t>(RULER_SAMPLE_STEPS)));
        s.frames_per_unit = 1.0;
    } else {
        s.step = ruler_step(span / rate, plot_width, min_spacing, std::span<const double>(RULER_TIME_STEPS));
        s.decimals = ruler_decimals(s.step);
        s.frames_per_unit = rate;
    }
    const double start = double(view.start) / s.frames_per_unit;
    // Starts at the multiple of the step at or before the view's start, so ticks stay on the same
    // times while the view scrolls. A view starting at frame 110250 at 44100 Hz starts at 2.5 s;
    // with a step of 1 s the first value is 2.0, which lies left of the plot but still supplies
    // the minor ticks between 2.5 and 3.0.
    s.first = std::floor(start / s.step) * s.step;
    s.last = double(view.end) / s.frames_per_unit;
    return s;
}

// The widest label of the scale's values, in item units.
double widest_label(const RulerScale& s, const QFontMetricsF& metrics) {
    double widest = 0.0;
    // Walks the same values, with the same cap and the same text, as the label loop in
    // ruler_marks. The two must stay in step, or the spacing is chosen for labels other than those
    // drawn.
    for (int k = 0; k < WF_RULER_MAX_VALUES && s.in_range(s.value_at(k)); ++k) {
        const double v = s.value_at(k);
        if (v < -RULER_VALUE_TOLERANCE) continue;
        widest = std::max(widest, metrics.horizontalAdvance(ruler_label(s, std::max(0.0, v))));
    }
    return widest;
}

// The finest step whose labels stay WF_RULER_MIN_LABEL_PX apart and, where labels are
// wider than that (long files at deep zoom, large chrome), the widest label plus a gap
// apart. Time ticks sit on whole frames, which can bring two labels up to one frame's
// width closer than their step; that is allowed for. A coarser step has no more
// decimals, so this settles in a round or two; the ladder's coarsest step ends it.
RulerScale ruler_scale(const WaveDocument& doc, double plot_width, bool samples, const QFontMetricsF& metrics) {
    double min_spacing = WF_RULER_MIN_LABEL_PX;
    RulerScale s = ruler_scale_at(doc, plot_width, samples, min_spacing);
    const double span_frames = double(std::max<int64_t>(1, doc.view().length()));
    // Sample steps are whole frames already, so only time ticks can move when they are rounded to
    // a frame.
    const double rounding = samples ? 0.0 : plot_width / span_frames;
    for (size_t round = 0; round < RULER_TIME_STEPS.size() + RULER_SAMPLE_STEPS.size(); ++round) {
        // The distance between two labels in item units. A step of 0.5 s at 48000 Hz is 24000
        // frames; in a view of 240000 frames on a plot 800 wide that makes 80.
        const double spacing = s.step * s.frames_per_unit / span_frames * plot_width;
        const double needed = widest_label(s, metrics) + WF_RULER_LABEL_GAP_PX + rounding;
        // Stops when the labels fit, or when they need no more than the spacing already asked for,
        // since asking again would give the same step. Past this line min_spacing strictly grows.
        if (spacing >= needed || needed <= min_spacing) break;
        min_spacing = needed;
        const double previous = s.step;
        s = ruler_scale_at(doc, plot_width, samples, min_spacing);
        if (s.step == previous) break;  // the ladder's coarsest step
    }
    return s;
}

// Rounds to the nearest whole frame: 0.001 s at 44100 Hz is 44.1 and gives frame 44.
int64_t to_frame(const RulerScale& s, double value) { return int64_t(std::nearbyint(value * s.frames_per_unit)); }

}  // namespace

WaveformItem::RulerMarks WaveformItem::ruler_marks() const {
    RulerMarks marks;
    const WaveformLayout l = layout();
    if (!_doc || l.ruler_height <= 0.0 || _doc->frames() <= 0) return marks;
    const QRectF& plot = l.plot;
    const QFontMetricsF metrics(_palette.ruler_font);
    const RulerScale s = ruler_scale(*_doc, plot.width(), _time_mode == QLatin1String(TIME_MODE_SAMPLES), metrics);
    for (int k = 0; k < WF_RULER_MAX_VALUES && s.in_range(s.value_at(k)); ++k) {
        // Starts at 1 because m = 0 is the labelled tick itself, which the second loop adds. At
        // deep zoom several minor ticks can round to the same frame and share one x.
        for (int m = 1; m < WF_RULER_MINOR_PER_LABEL; ++m) {
            const double x = x_at_frame(to_frame(s, s.value_at(k) + s.step * m / WF_RULER_MINOR_PER_LABEL));
            if (within(x, plot.left(), plot.right())) marks.minor_x.push_back(x);
        }
    }
    for (int k = 0; k < WF_RULER_MAX_VALUES && s.in_range(s.value_at(k)); ++k) {
        const double v = s.value_at(k);
        if (v < -RULER_VALUE_TOLERANCE) continue;
        // Ticks stand at the left boundary of a frame's span, while the cursor, markers and loop
        // edges stand at its centre. The half frame between them shows only at deep zoom.
        const double x = x_at_frame(to_frame(s, v));
        // One unit of slack on either side keeps a tick at the very edge from being lost to
        // rounding.
        if (!within(x, plot.left() - 1.0, plot.right() + 1.0)) continue;
        RulerLabel label{x, QRectF(), ruler_label(s, std::max(0.0, v))};
        // Wide enough for the label where there is room, so it is never cut short.
        const double wanted = std::max(WF_RULER_LABEL_MAX_W, std::ceil(metrics.horizontalAdvance(label.text)));
        const double w = std::min(wanted, plot.right() - x - 2.0);
        // Without enough room the box stays empty but the tick is still listed. With the plot's
        // right edge at 700, a tick at 690 has 700 - 690 - 2 = 8 left, which is not more than 8,
        // so it gets no label.
        if (w > 8.0) label.box = QRectF(x + 2.0, WF_PADDING, w, l.ruler_height - 4.0);
        marks.labels.push_back(std::move(label));
    }
    return marks;
}

void WaveformItem::paint_ruler(QPainter& p, const WaveformLayout& l) const {
    if (!_doc || l.ruler_height <= 0.0 || _doc->frames() <= 0) return;
    const QRectF& plot = l.plot;
    const RulerMarks marks = ruler_marks();
    p.setPen(_palette.dim_text);
    for (const double x : marks.minor_x) p.drawLine(QLineF(x, plot.top(), x, plot.top() - WF_RULER_MINOR_H));
    p.setFont(_palette.ruler_font);
    for (const RulerLabel& label : marks.labels) {
        // Set again for each tick, because the label of the tick before switched the pen to the
        // text colour.
        p.setPen(_palette.dim_text);
        p.drawLine(QLineF(label.x, plot.top(), label.x, plot.top() - WF_RULER_TICK_H));
        if (label.box.isEmpty()) continue;
        p.setPen(_palette.text);
        p.drawText(label.box, Qt::AlignLeft | Qt::AlignVCenter, label.text);
    }
}

void WaveformItem::paint_gutter(QPainter& p, const WaveformLayout& l) const {
    if (!_doc || !l.ladder || l.gutter_width <= 0.0) return;
    p.setPen(_palette.dim_text);
    p.setFont(_palette.level_font);
    const double box_h = _palette.level_font_px + 4.0;
    const double box_w = l.gutter_width - WF_DB_GUTTER_PAD;
    // Centres the text vertically on y and aligns it to the right, so labels of different lengths
    // end at the same x beside the plot.
    const auto label = [&](double y, const QString& text) {
        p.drawText(QRectF(WF_PADDING, y - box_h / 2.0, box_w, box_h), Qt::AlignRight | Qt::AlignVCenter, text);
    };
    const double half_amplitude = l.lanes.lane_height * 0.5 * WF_AMP_SCALE;
    for (int c = 0; c < _doc->channels(); ++c) {
        // The same lane pitch, height plus gap, as in lane_at_y and paint_selection; a change to
        // one must be made in all three.
        const double cy = l.plot.top() + c * (l.lanes.lane_height + l.lanes.gap) + l.lanes.lane_height / 2.0;
        label(cy, QString::fromLatin1(WF_DB_CENTER_LABEL));
        for (int d : *l.ladder) {
            // Turns a level of d dB below full scale into a linear distance from the lane's
            // centre. For d = 20 the factor is 10^-1 = 0.1, so a half amplitude of 40 gives an
            // offset of 4. The label is drawn on both sides, as the wave swings up and down.
            const double offset = half_amplitude * std::pow(10.0, -d / 20.0);
            const QString text = QString::number(-double(d), 'f', 1);
            label(cy - offset, text);
            label(cy + offset, text);
        }
    }
}

// Needs a document: this method and the marker, loop and selection painters read _doc without
// testing it. The order of the calls is the stacking order, with the cursor and then the playhead
// last so that no fill covers them.
void WaveformItem::paint_overlays(QPainter& p, const WaveformLayout& l) const {
    paint_drop_preview(p, l.plot);
    paint_markers(p, l.plot);
    paint_loops(p, l.plot);
    paint_selection(p, l);
    const FrameRange view = _doc->view();
    const int64_t cursor = _doc->cursor();
    // The view's end counts as visible, because frame_at_x can return it for a press at the right
    // edge.
    if (cursor >= view.start && cursor <= view.end) paint_frame_line(p, l.plot, cursor, _palette.cursor);
    if (_playhead && *_playhead >= view.start && *_playhead <= view.end)
        paint_frame_line(p, l.plot, *_playhead, _palette.playhead);
}

void WaveformItem::paint_frame_line(QPainter& p, const QRectF& plot, int64_t frame, const QPen& pen) const {
    const double x = x_at_sample(frame);
    p.setPen(pen);
    p.drawLine(QLineF(x, plot.top(), x, plot.bottom()));
}

void WaveformItem::paint_drop_preview(QPainter& p, const QRectF& plot) const {
    if (!_drop_frame) return;
    const double x0 = x_at_sample(*_drop_frame);
    // A negative length counts as 0. The band is then empty, and only the edge line at the landing
    // frame is drawn.
    const double x1 = x_at_sample(*_drop_frame + std::max<int64_t>(0, _drop_length));
    const double left = std::max(x0, plot.left());
    const double right = std::min(x1, plot.right());
    if (right > left) p.fillRect(QRectF(left, plot.top(), right - left, plot.height()), _palette.drop_preview);
    // Tested on the unclamped x0, so a band that begins left of the view is filled from the plot's
    // edge without a false landing line there.
    if (within(x0, plot.left(), plot.right())) {
        p.setPen(_palette.drop_edge);
        p.drawLine(QLineF(x0, plot.top(), x0, plot.bottom()));
    }
}

void WaveformItem::paint_markers(QPainter& p, const QRectF& plot) const {
    const std::vector<Marker>& markers = _doc->markers();
    if (markers.empty()) return;
    p.save();
    // The triangle and its size t extend to the right of the line, so a marker near the right edge
    // would otherwise paint outside the plot. The save and restore around the loop keep this clip
    // from the layers painted later.
    p.setClipRect(plot);
    p.setFont(_palette.ruler_font);
    const QFontMetricsF metrics(_palette.ruler_font);
    const double t = WF_MARKER_TICK_PX * _chrome_scale;
    double last_name_end = plot.left();
    for (const Marker& m : markers) {
        // The same x that marker_at_x tests, so a marker is grabbed where its line is drawn.
        const double x = x_at_sample(m.frame);
        if (!within(x, plot.left(), plot.right())) continue;
        p.setPen(_palette.marker);
        p.drawLine(QLineF(x, plot.top(), x, plot.bottom()));
        fill_triangle(p, _palette.marker_brush, {x, plot.top()}, {x + t, plot.top()}, {x, plot.top() + t});
        if (m.name.empty()) continue;
        const QString name = QString::fromStdString(m.name);
        const double left = x + t + 2.0;
        const double right = left + metrics.horizontalAdvance(name);
        // A name is left out when it would touch the last drawn name or run past the plot; the
        // line and triangle stay. A skipped name does not move last_name_end, so the next one is
        // still measured from the last name drawn. This goes by list order: a marker listed later
        // but lying further left loses its name.
        if (left < last_name_end + WF_MARKER_LABEL_GAP_PX || right > plot.right()) continue;
        p.setPen(_palette.marker);
        // The point is the left end of the text's baseline, not its top corner.
        p.drawText(QPointF(left, plot.top() + t + 2.0), name);
        last_name_end = right;
    }
    p.restore();
}

void WaveformItem::paint_loops(QPainter& p, const QRectF& plot) const {
    for (const LoopRange& loop : _doc->loops()) {
        if (loop.end <= loop.start) continue;
        const double x0 = x_at_sample(loop.start);
        const double x1 = x_at_sample(loop.end);
        if (x1 < plot.left() || x0 > plot.right()) continue;
        const double left = std::max(x0, plot.left());
        const double right = std::min(x1, plot.right());
        // At least 1 wide, so a short loop stays visible when zoomed out: 100 frames at 1000
        // frames per unit would be only 0.1 wide.
        p.fillRect(QRectF(left, plot.top(), std::max(1.0, right - left), plot.height()), _palette.loop_fill);
        const double f = WF_LOOP_FLAG_PX;
        // Each border tests its own unclamped x, so an edge outside the view draws no line or flag
        // at the plot's side. The start flag points right and the end flag left, both into the
        // loop.
        if (within(x0, plot.left(), plot.right())) {
            p.setPen(_palette.loop_border);
            p.drawLine(QLineF(x0, plot.top(), x0, plot.bottom()));
            fill_triangle(p, _palette.loop_flag, {x0, plot.top()}, {x0 + f, plot.top()}, {x0, plot.top() + f});
        }
        if (within(x1, plot.left(), plot.right())) {
            p.setPen(_palette.loop_border);
            p.drawLine(QLineF(x1, plot.top(), x1, plot.bottom()));
            fill_triangle(p, _palette.loop_flag, {x1, plot.top()}, {x1 - f, plot.top()}, {x1, plot.top() + f});
        }
    }
}

void WaveformItem::paint_selection(QPainter& p, const WaveformLayout& l) const {
    const FrameRange sel = _doc->selection();
    const FrameRange view = _doc->view();
    // An empty selection draws nothing here; the cursor line alone shows the position.
    if (sel.end <= sel.start || sel.end < view.start || sel.start > view.end) return;
    const QRectF& plot = l.plot;
    const double left = std::max(plot.left(), x_at_sample(sel.start));
    const double right = std::min(plot.right(), x_at_sample(sel.end));
    const double width = std::max(1.0, right - left);
    // One rectangle over the full height also covers the gaps between lanes, whereas a choice of
    // channels leaves the gaps and the other lanes unmarked.
    if (_doc->all_channels_selected()) {
        p.fillRect(QRectF(left, plot.top(), width, plot.height()), _palette.selection);
        return;
    }
    for (int c : _doc->selected_channels()) {
        // With lanes 90 high and a gap of 10, channel 1 starts 100 below the plot's top.
        const double top = plot.top() + c * (l.lanes.lane_height + l.lanes.gap);
        p.fillRect(QRectF(left, top, width, l.lanes.lane_height), _palette.selection);
    }
}

}  // namespace pellisar
