#include "waveform/waveform_item.h"

#include <QDrag>
#include <QGraphicsSceneEvent>
#include <QMimeData>
#include <QPainter>
#include <QPixmap>

#include "nodes/wave_document.h"
#include "waveform/waveform_signals.h"

namespace pellisar {

WaveformItem::WaveformItem(int node_id, WaveformSignals* hub, QGraphicsItem* parent)
    : QGraphicsItem(parent), node_id(node_id), _signals(hub), _status_text(QStringLiteral("Loading\u2026")),
      _time_mode(QStringLiteral("hms")) {
    setAcceptHoverEvents(true);
    _rebuild_palette();
}

WaveformItem::~WaveformItem() = default;

void WaveformItem::set_size(double, double) {}
void WaveformItem::set_chrome_scale(double) {}
void WaveformItem::set_document(WaveDocument* doc) { _doc = doc; }
void WaveformItem::set_scan_text(std::optional<QString> text) { _scan_text = std::move(text); }
void WaveformItem::set_time_mode(const QString&) {}
void WaveformItem::set_playhead(std::optional<int64_t> frame) { _playhead = frame; }
void WaveformItem::set_drop_preview(std::optional<int64_t> frame, int64_t length) {
    _drop_frame = frame;
    _drop_length = length;
}
void WaveformItem::_invalidate_raster() {}
void WaveformItem::_rebuild_palette() { ++_palette_epoch; }
std::optional<std::pair<int64_t, int64_t>> WaveformItem::drop_preview() const { return std::nullopt; }

WaveformLayout WaveformItem::layout() const { return {}; }
double WaveformItem::raw_plot_height() const { return 1.0; }
double WaveformItem::ruler_height() const { return 0.0; }
LaneMetrics WaveformItem::lane_metrics() const { return {}; }
std::optional<std::vector<int>> WaveformItem::db_ladder() const { return std::nullopt; }
double WaveformItem::gutter_width() const { return 0.0; }
QRectF WaveformItem::draw_rect() const { return {}; }
double WaveformItem::px_per_frame() const { return 0.0; }
double WaveformItem::x_at_frame(int64_t) const { return 0.0; }
double WaveformItem::x_at_sample(int64_t) const { return 0.0; }
int64_t WaveformItem::frame_at_x(double) const { return 0; }
double WaveformItem::frames_per_px() const { return 1.0; }

std::optional<int> WaveformItem::lane_at_y(double) const { return std::nullopt; }
std::optional<std::vector<int>> WaveformItem::channels_at_y(double) const { return std::nullopt; }
std::optional<int> WaveformItem::marker_at_x(double) const { return std::nullopt; }
std::optional<WaveformItem::LoopEdgeHit> WaveformItem::loop_edge_at_x(double) const { return std::nullopt; }
std::optional<std::string> WaveformItem::selection_edge_at_x(double) const { return std::nullopt; }
std::optional<int> WaveformItem::loop_at_frame(int64_t) const { return std::nullopt; }
int64_t WaveformItem::frame_at_scene_pos(QPointF) const { return 0; }
std::optional<int> WaveformItem::loop_at_scene_pos(QPointF) const { return std::nullopt; }

void WaveformItem::set_snap_fn(SnapFn fn) { _snap_fn = std::move(fn); }
void WaveformItem::set_parent_cursor_clear(CursorClearFn fn) { _parent_cursor_clear = std::move(fn); }
void WaveformItem::set_drag_runner(DragRunner fn) { _drag_runner = std::move(fn); }
int64_t WaveformItem::snap(int64_t frame) const { return frame; }

void WaveformItem::select_all() {}
bool WaveformItem::select_loop(int, std::optional<std::vector<int>>) { return false; }
void WaveformItem::zoom_time(double, std::optional<int64_t>) {}
double WaveformItem::zoom_fraction() const { return 0.0; }
int64_t WaveformItem::span_for_fraction(double) const { return 0; }
void WaveformItem::set_zoom_fraction(double, std::optional<int64_t>) {}
void WaveformItem::scroll_to(int64_t) {}
void WaveformItem::scroll_time(int64_t) {}

void WaveformItem::begin_select(int64_t, bool, std::optional<std::vector<int>>) {}
void WaveformItem::drag_select(int64_t) {}
void WaveformItem::end_select() {}
bool WaveformItem::begin_selection_edge_drag(const std::string&) { return false; }
bool WaveformItem::begin_marker_drag(int) { return false; }
void WaveformItem::drag_marker_to(int64_t) {}
void WaveformItem::end_marker_drag(int64_t) {}
bool WaveformItem::begin_loop_drag(int, const std::string&) { return false; }
void WaveformItem::drag_loop_to(int64_t) {}
void WaveformItem::end_loop_drag(int64_t) {}
bool WaveformItem::select_between_markers(int64_t, std::optional<std::vector<int>>) { return false; }
bool WaveformItem::select_between_loops(int64_t, std::optional<std::vector<int>>) { return false; }

std::unique_ptr<QMimeData> WaveformItem::selection_drag_payload() const { return nullptr; }
QPixmap WaveformItem::selection_drag_pixmap(int64_t, int64_t) const { return QPixmap(); }
bool WaveformItem::start_selection_drag(QWidget*) { return false; }

QRectF WaveformItem::boundingRect() const { return QRectF(0, 0, _width, _height); }
void WaveformItem::paint(QPainter*, const QStyleOptionGraphicsItem*, QWidget*) {}

void WaveformItem::mousePressEvent(QGraphicsSceneMouseEvent* event) { event->ignore(); }
void WaveformItem::mouseMoveEvent(QGraphicsSceneMouseEvent* event) { event->ignore(); }
void WaveformItem::mouseReleaseEvent(QGraphicsSceneMouseEvent* event) { event->ignore(); }
void WaveformItem::mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) { event->ignore(); }
void WaveformItem::wheelEvent(QGraphicsSceneWheelEvent* event) { event->ignore(); }
void WaveformItem::hoverEnterEvent(QGraphicsSceneHoverEvent*) {}
void WaveformItem::hoverMoveEvent(QGraphicsSceneHoverEvent*) {}
void WaveformItem::hoverLeaveEvent(QGraphicsSceneHoverEvent*) {}

void WaveformItem::on_document_event(std::string_view) {}
void WaveformItem::place_view(int64_t, int64_t) {}
void WaveformItem::apply_view(int64_t, int64_t) {}
void WaveformItem::emit_selection_changed() {}
void WaveformItem::set_item_cursor(std::optional<Qt::CursorShape>) {}
void WaveformItem::update_hover_cursor(QPointF) {}
void WaveformItem::paint_status(QPainter&, const QString&) const {}
void WaveformItem::paint_raster(QPainter&, const QRectF&, double) {}
void WaveformItem::paint_ruler(QPainter&, const WaveformLayout&) const {}
void WaveformItem::paint_gutter(QPainter&, const WaveformLayout&) const {}
void WaveformItem::paint_overlays(QPainter&, const WaveformLayout&) const {}
void WaveformItem::paint_drop_preview(QPainter&, const QRectF&) const {}
void WaveformItem::paint_markers(QPainter&, const QRectF&) const {}
void WaveformItem::paint_loops(QPainter&, const QRectF&) const {}
void WaveformItem::paint_selection(QPainter&, const WaveformLayout&) const {}
void WaveformItem::paint_frame_line(QPainter&, const QRectF&, int64_t, const QPen&) const {}

}  // namespace pellisar
