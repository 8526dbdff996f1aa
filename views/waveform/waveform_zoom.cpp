// Time zoom, the footer slider's zoom fraction, scrolling and the wheel.
#include <QGraphicsSceneWheelEvent>

#include <algorithm>
#include <cmath>

#include "nodes/wave_document.h"
#include "waveform/waveform_constants.h"
#include "waveform/waveform_item.h"
#include "waveform/waveform_signals.h"

namespace pellisar {
namespace {

// A document shorter than WF_MIN_VIEW_FRAMES uses its own length as the minimum, and the floor of
// 1 keeps the span usable as a divisor.
int64_t min_span_of(int64_t frames) { return std::max<int64_t>(1, std::min(WF_MIN_VIEW_FRAMES, frames)); }

int64_t round_frames(double value) { return int64_t(std::nearbyint(value)); }

}  // namespace

// Callers check _doc first. The signal carries the view read back from the document, not the
// requested bounds, and is sent only when set_view returns true.
void WaveformItem::apply_view(int64_t start, int64_t end) {
    if (_doc->set_view(start, end) && _signals) {
        const FrameRange view = _doc->view();
        emit _signals->view_changed(node_id, view.start, view.end);
    }
}

// The view of `span` frames placed so that `anchor` keeps its fraction across the
// current view.
void WaveformItem::place_view(int64_t anchor, int64_t span) {
    // With view 1000 to 2000, anchor 1250 and span 500, the fraction is 0.25 and the new view is
    // 1125 to 1625. An empty view centres the anchor.
    const FrameRange view = _doc->view();
    const double fraction = view.length() > 0 ? double(anchor - view.start) / double(view.length()) : 0.5;
    const int64_t start = round_frames(double(anchor) - fraction * double(span));
    apply_view(start, start + span);
}

void WaveformItem::zoom_time(double factor, std::optional<int64_t> anchor) {
    if (!_doc || _doc->frames() <= 0 || !std::isfinite(factor) || factor <= 0.0) return;
    const int64_t frames = _doc->frames();
    const FrameRange view = _doc->view();
    const int64_t a = anchor.value_or(view.start + view.length() / 2);
    const double wanted = std::nearbyint(double(view.length()) / factor);
    // Clamped while still a double, since a tiny factor can give a span too large for int64_t.
    const int64_t span = int64_t(std::clamp(wanted, double(std::min(WF_MIN_VIEW_FRAMES, frames)), double(frames)));
    place_view(a, span);
}

double WaveformItem::zoom_fraction() const {
    if (!_doc || _doc->frames() <= 0) return 0.0;
    const int64_t frames = _doc->frames();
    const int64_t min_span = min_span_of(frames);
    // Equal lengths would make the divisor below log(1), which is zero.
    if (frames <= min_span) return 1.0;
    const int64_t span = std::clamp(_doc->view_frames(), min_span, frames);
    // Logarithmic, so equal slider steps zoom by equal ratios: for 10000 frames and a minimum of
    // 100, a span of 1000 gives 0.5.
    const double f = std::log(double(frames) / double(span)) / std::log(double(frames) / double(min_span));
    return std::clamp(f, 0.0, 1.0);
}

int64_t WaveformItem::span_for_fraction(double fraction) const {
    if (!_doc || _doc->frames() <= 0) return 0;
    const int64_t frames = _doc->frames();
    const int64_t min_span = min_span_of(frames);
    if (frames <= min_span) return frames;
    const double f = std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0;
    // Inverse of zoom_fraction: 10000 frames, minimum 100 and fraction 0.5 give 1000.
    return round_frames(double(frames) * std::pow(double(min_span) / double(frames), f));
}

void WaveformItem::set_zoom_fraction(double fraction, std::optional<int64_t> anchor) {
    if (!_doc || _doc->frames() <= 0) return;
    const int64_t frames = _doc->frames();
    const FrameRange view = _doc->view();
    const int64_t cursor = _doc->cursor();
    const bool cursor_visible = cursor >= view.start && cursor <= view.end;
    // Without an explicit anchor, a visible cursor holds its place; otherwise the middle of the
    // view does.
    const int64_t a = anchor.value_or(cursor_visible ? cursor : view.start + view.length() / 2);
    const int64_t span = std::clamp(span_for_fraction(fraction), min_span_of(frames), frames);
    if (span == view.length()) return;
    place_view(a, span);
}

void WaveformItem::scroll_to(int64_t start) {
    if (!_doc) return;
    const int64_t length = _doc->view_frames();
    // The inner max keeps the clamp's upper bound from falling below 0 when the view is longer
    // than the document.
    const int64_t s = std::clamp<int64_t>(start, 0, std::max<int64_t>(0, _doc->frames() - length));
    apply_view(s, s + length);
}

void WaveformItem::scroll_time(int64_t frames) {
    if (!_doc) return;
    scroll_to(_doc->view().start + frames);
}

void WaveformItem::wheelEvent(QGraphicsSceneWheelEvent* event) {
    // Only Alt alone is declined, leaving the event to items beneath; Ctrl with Alt still zooms.
    if (!_doc || event->modifiers() == Qt::AltModifier || event->delta() == 0) {
        event->ignore();
        return;
    }
    const double notches = double(event->delta()) / WF_WHEEL_NOTCH;
    if (event->modifiers() & Qt::ControlModifier) {
        // The power makes opposite notches cancel, apart from rounding and clamping.
        zoom_time(std::pow(WF_TIME_ZOOM_STEP, notches), frame_at_x(event->pos().x()));
    } else {
        // A positive delta scrolls towards the start; truncation drops part frames equally in both
        // directions.
        scroll_time(int64_t(std::trunc(-notches * double(_doc->view_frames()) * WF_SCROLL_FRACTION)));
    }
    event->accept();
}

}  // namespace pellisar
