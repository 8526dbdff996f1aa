/*
 * Draws a small map of the canvas's nodes with the visible part marked, and centres the canvas
 * where the user presses or drags. refresh copies the nodes' rectangles, fills and selection into
 * a snapshot; painting works from that copy and never walks the scene. The nodes are drawn into a
 * cached pixmap, and the view rectangle goes over it on each paint, so scrolling can stay cheap.
 * Changes to nodes reach the map only through refresh, directly or by way of schedule_refresh.
 */
#include "minimap/minimap_view.h"

#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>

#include "app_constants/palette.h"
#include "minimap/minimap_constants.h"
#include "nodes_ui/wave_node_item.h"

namespace pellisar {

namespace {

QPen one_pixel_pen(const QColor& colour) {
    QPen pen(colour);
    pen.setWidthF(1.0);
    return pen;
}

}  // namespace

MinimapView::MinimapView(QGraphicsView* canvas)
    : QWidget(canvas), _canvas(canvas), _refresh_timer(new QTimer(this)) {
    _refresh_timer->setSingleShot(true);
    // A zero interval fires once the event loop has handled its pending events, so a burst of
    // schedule_refresh calls ends in one snapshot.
    _refresh_timer->setInterval(0);
    setFixedSize(MINIMAP_W, MINIMAP_H);
    setCursor(Qt::PointingHandCursor);
    // Presses and drags here must never start a rubber band or a pan underneath.
    setAttribute(Qt::WA_NoMousePropagation);
    // Explicitly, so showing the canvas does not show it too.
    setVisible(MINIMAP_DEFAULT_VISIBLE);
    _rebuild_palette();

    connect(_canvas->horizontalScrollBar(), &QScrollBar::valueChanged, this, &MinimapView::canvas_view_changed);
    connect(_canvas->verticalScrollBar(), &QScrollBar::valueChanged, this, &MinimapView::canvas_view_changed);
    connect(_refresh_timer, &QTimer::timeout, this, &MinimapView::refresh);
}

void MinimapView::_rebuild_palette() {
    _frame_pen = one_pixel_pen(COLOR_BORDER_IDLE.color());
    _background = QBrush(COLOR_BG_DEEP.color());
    const QColor selection = COLOR_SELECTION.color();
    _viewport_pen = one_pixel_pen(selection);
    QColor viewport_fill = selection;
    viewport_fill.setAlpha(MINIMAP_VIEWPORT_ALPHA);
    _viewport_fill = QBrush(viewport_fill);
    _node_pen = one_pixel_pen(COLOR_BORDER_IDLE.color());
    _selected_node_pen = one_pixel_pen(selection);
    _node_fill = COLOR_AUDIO.color();
    _busy_node_fill = _node_fill.darker(MINIMAP_BUSY_NODE_DARKER);
    // The snapshot holds fill colours, so a repaint alone would go on showing the old ones.
    refresh();
}

void MinimapView::refresh() {
    _refresh_due = false;
    // Cancels a run already queued, since this call does its work.
    _refresh_timer->stop();
    take_snapshot();
    // The cache check compares region, size and pixel ratio, not nodes; without this, a node that
    // changed colour or selection inside unchanged bounds would keep its old look.
    _node_picture = QPixmap();
    update();
}

void MinimapView::schedule_refresh() {
    _refresh_due = true;
    // While hidden, only the flag is set, and showEvent takes the snapshot when the map appears.
    if (isVisible()) _refresh_timer->start();
}

void MinimapView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (_refresh_due) refresh();
}

void MinimapView::take_snapshot() {
    _snapshot.clear();
    _bounds.reset();
    QGraphicsScene* scene = _canvas->scene();
    if (!scene) return;
    for (QGraphicsItem* item : scene->items()) {
        if (!item->isVisible()) continue;
        const auto* node = qgraphicsitem_cast<WaveNodeItem*>(item);
        if (!node) continue;
        const QRectF face = node->visible_face_scene_rect();
        // to_minimap would widen an empty face to a 1 px dot, so it is left out.
        if (face.isEmpty()) continue;
        const bool busy = node->is_loading() || node->is_scanning();
        _snapshot.push_back({face, busy ? _busy_node_fill : _node_fill, node->isSelected()});
        _bounds = _bounds ? _bounds->united(face) : face;
    }
}

void MinimapView::reposition() {
    // An 800 by 600 canvas puts the map at (630, 480); on a canvas too small for it, the map stays
    // at the left or top edge instead of moving out of sight.
    move(std::max(0, _canvas->width() - width() - MINIMAP_MARGIN),
         std::max(0, _canvas->height() - height() - MINIMAP_MARGIN));
}

// Scrolling moves no node, so the snapshot stays. While the view lies inside the node bounds, the
// region does not change either and the cached picture is used again.
void MinimapView::canvas_view_changed(int) { update(); }

QRectF MinimapView::view_scene_rect() const {
    const QRect viewport = _canvas->viewport()->rect();
    if (viewport.isEmpty()) return {};
    // A rotated canvas maps to a tilted polygon; its bounding rectangle encloses the whole visible
    // part.
    return _canvas->mapToScene(viewport).boundingRect();
}

// Uses the same bounds, view and size as paintEvent, so a click reaches the scene point drawn
// under it.
std::optional<MinimapMapping> MinimapView::current_mapping() const {
    const std::optional<QRectF> region = minimap_region(_bounds, view_scene_rect());
    if (!region) return std::nullopt;
    return MinimapMapping::fit(*region, QSizeF(size()));
}

bool MinimapView::node_picture_holds(const MinimapMapping& mapping) const {
    return !_node_picture.isNull() && _picture_region == mapping.region && _picture_size == size() &&
           _picture_dpr == devicePixelRatioF();
}

void MinimapView::draw_node_picture(const MinimapMapping& mapping) {
    const qreal dpr = devicePixelRatioF();
    // Allocated in device pixels, 300 by 200 at a ratio of 2, while the drawing below keeps to
    // widget coordinates.
    QPixmap picture(size() * dpr);
    picture.setDevicePixelRatio(dpr);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    for (const NodeEntry& entry : _snapshot) {
        p.setBrush(entry.fill);
        p.setPen(entry.selected ? _selected_node_pen : _node_pen);
        p.drawRoundedRect(mapping.to_minimap(entry.scene_rect), MINIMAP_NODE_RADIUS, MINIMAP_NODE_RADIUS);
    }
    // Painting has to end before the pixmap is copied to the member, or the copy would be a deep
    // one.
    p.end();
    _node_picture = picture;
    _picture_region = mapping.region;
    _picture_size = size();
    _picture_dpr = dpr;
}

void MinimapView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(_frame_pen);
    p.setBrush(_background);
    p.drawRoundedRect(QRectF(0.5, 0.5, width() - 1, height() - 1), MINIMAP_RADIUS, MINIMAP_RADIUS);

    const QRectF view = view_scene_rect();
    const std::optional<QRectF> region = minimap_region(_bounds, view);
    // Without nodes and without a mappable view, only the frame and background are shown.
    if (!region) return;
    const MinimapMapping mapping = MinimapMapping::fit(*region, QSizeF(size()));
    if (!node_picture_holds(mapping)) draw_node_picture(mapping);
    p.drawPixmap(0, 0, _node_picture);

    if (view.isEmpty()) return;
    p.setPen(_viewport_pen);
    p.setBrush(_viewport_fill);
    p.drawRect(mapping.to_minimap(view));
}

void MinimapView::centre_canvas_at(QPointF minimap_pos) {
    // Computed afresh for each event: centring can carry the view beyond the nodes, which changes
    // the region and with it the scale.
    const std::optional<MinimapMapping> mapping = current_mapping();
    if (!mapping) return;
    if (const std::optional<QPointF> scene_pos = mapping->to_scene(minimap_pos)) {
        _canvas->centerOn(*scene_pos);
        update();
    }
}

void MinimapView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    centre_canvas_at(event->position());
    event->accept();
}

void MinimapView::mouseMoveEvent(QMouseEvent* event) {
    // A move event names no single button, so the held buttons are tested instead.
    if (!(event->buttons() & Qt::LeftButton)) return QWidget::mouseMoveEvent(event);
    centre_canvas_at(event->position());
    event->accept();
}

}  // namespace pellisar
