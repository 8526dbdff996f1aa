#include "canvas/wave_canvas.h"

#include <QGraphicsScene>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QStyleOptionGraphicsItem>
#include <QPixmapCache>
#include <QRubberBand>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

#include "about/svg_pixmap.h"
#include "app/app_context.h"
#include "app_constants/identity_constants.h"
#include "app_constants/palette.h"
#include "canvas/canvas_constants.h"
#include "canvas/covered_windows.h"
#include "canvas/node_menus.h"
#include "helpers_app/path_text.h"
#include "helpers_app/standard_keys.h"
#include "minimap/minimap_constants.h"
#include "minimap/minimap_view.h"
#include "nodes_ui/wave_node_item.h"

namespace pellisar {
namespace {

// The rung nearest to an absolute scale (halves to the even rung); the scale is positive.
int nearest_rung(double scale) {
    const double rung = std::log(scale) / std::log(ZOOM_STEP);
    return static_cast<int>(std::nearbyint(std::clamp(rung, -1.0e6, 1.0e6)));
}

// The band spanned by two corners: a drag of 4 pixels gives a band 4 pixels wide.
QRect band_between(QPoint a, QPoint b) {
    return QRect(QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                 QSize(std::abs(a.x() - b.x()), std::abs(a.y() - b.y())));
}

}  // namespace

WaveCanvas::WaveCanvas(const AppContext& context, QWidget* parent)
    : WaveCanvas(to_qstring(context.resource_path(ASSET_LOGO_SVG)), parent) {}

WaveCanvas::WaveCanvas(const QString& logo_path, QWidget* parent)
    : NodeHostMixin(parent),
      min_zoom_level(ZOOM_MIN),
      max_zoom_level(ZOOM_MAX) {
    // Qt's default (10 MiB) holds the pictures of about a dozen windows: past that every
    // repaint of overlapping windows would render each of them again into a new picture.
    QPixmapCache::setCacheLimit(std::max(QPixmapCache::cacheLimit(), CANVAS_PIXMAP_CACHE_KB));
    auto* scene = new QGraphicsScene(0.0, 0.0, CANVAS_SIZE, CANVAS_SIZE, this);
    scene->setItemIndexMethod(QGraphicsScene::NoIndex);  // the node windows are few
    setScene(scene);
    apply_view_settings();
    apply_background();
    minimap = new MinimapView(this);  // after the scene: it takes its first snapshot at once
    minimap->setVisible(MINIMAP_DEFAULT_VISIBLE);
    _marquee = new QRubberBand(QRubberBand::Rectangle, this);
    _marquee->hide();
    set_last_click_pos(QPointF(CANVAS_CENTER, CANVAS_CENTER));
    if (!logo_path.isEmpty()) _watermark = render_svg_pixmap(logo_path, WATERMARK_SIZE, devicePixelRatioF());
    bind_shortcuts();
    connect_signals();
}

// The scene, a child, outlives this part of the canvas and deselects its items as it
// goes: its signals must not reach a canvas that is half destroyed.
WaveCanvas::~WaveCanvas() { disconnect(scene(), nullptr, this, nullptr); }

void WaveCanvas::apply_view_settings() {
    setRenderHint(QPainter::Antialiasing);
    setTransformationAnchor(QGraphicsView::AnchorUnderMouse);
    setViewportUpdateMode(QGraphicsView::MinimalViewportUpdate);
    // The view then hands the items of each paint to drawItems, which leaves out the
    // windows that cannot show.
    setOptimizationFlag(QGraphicsView::IndirectPainting);
    // Hidden, the scroll bars still carry the view's position, so panning moves them.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setRubberBandSelectionMode(Qt::IntersectsItemShape);
    setDragMode(QGraphicsView::NoDrag);
}

void WaveCanvas::bind_shortcuts() {
    bind_keys({standard_key_sequence(QKeySequence::ZoomIn), QKeySequence(Qt::Key_Plus), QKeySequence(Qt::Key_Equal)},
              [this] { zoom_in(); });
    bind_keys({standard_key_sequence(QKeySequence::ZoomOut), QKeySequence(Qt::Key_Minus)}, [this] { zoom_out(); });
    bind_keys({QKeySequence(Qt::CTRL | Qt::Key_0)}, [this] { reset_zoom(); });
    bind_keys({QKeySequence(Qt::Key_Escape)}, [this] { _on_escape_pressed(); });
}

void WaveCanvas::connect_signals() {
    connect(scene(), &QGraphicsScene::selectionChanged, this, &WaveCanvas::selection_changed);
    connect(this, &WaveCanvas::content_changed, minimap, &MinimapView::schedule_refresh);
    connect(this, &WaveCanvas::selection_changed, minimap, &MinimapView::schedule_refresh);
    connect(this, &WaveCanvas::zoom_changed, minimap, &MinimapView::canvas_view_changed);
}

void WaveCanvas::apply_background() {
    setBackgroundBrush(_dark_mode ? COLOR_CANVAS_DARK_MODE_BG.color() : COLOR_UI_DARK.color());
}

void WaveCanvas::_rebuild_palette() {
    apply_background();
    viewport()->update();
}

void WaveCanvas::set_dark_mode(bool enabled) {
    _dark_mode = enabled;
    apply_background();
    viewport()->update();
}

// ---- zoom ladder ----

void WaveCanvas::scale_by_rungs(int rungs) {
    const double factor = std::pow(ZOOM_STEP, rungs);
    scale(factor, factor);
}

void WaveCanvas::set_zoom(int level) {
    const int target = std::clamp(level, min_zoom_level, max_zoom_level);
    if (target == zoom_level) return;
    scale_by_rungs(target - zoom_level);
    zoom_level = target;
    emit zoom_changed(target);
}

void WaveCanvas::apply_zoom(int level) {
    set_zoom(level);
    emit zoom_changed(zoom_level);
}

void WaveCanvas::zoom_in() {
    if (zoom_level >= max_zoom_level) return;
    scale(ZOOM_STEP, ZOOM_STEP);
    emit zoom_changed(++zoom_level);
}

void WaveCanvas::zoom_out() {
    if (zoom_level <= min_zoom_level) return;
    scale(1.0 / ZOOM_STEP, 1.0 / ZOOM_STEP);
    emit zoom_changed(--zoom_level);
}

void WaveCanvas::reset_zoom() {
    setTransform(QTransform());
    zoom_level = 0;
    emit zoom_changed(0);
}

void WaveCanvas::showEvent(QShowEvent* event) {
    NodeHostMixin::showEvent(event);
    if (_shown_once) return;
    _shown_once = true;
    // Deferred so the view has its final size when it is centred.
    QTimer::singleShot(0, this, &WaveCanvas::run_launch_framing);
}

void WaveCanvas::run_launch_framing() {
    apply_zoom(ZOOM_INITIAL);
    centerOn(CANVAS_CENTER, CANVAS_CENTER);
}

WaveCanvas::ContentBounds WaveCanvas::visible_content_bounds() const {
    ContentBounds bounds;
    for (QGraphicsItem* item : scene()->items()) {
        const auto* node = qgraphicsitem_cast<WaveNodeItem*>(item);
        if (!node || !node->isVisible()) continue;
        const QRectF face = node->visible_face_scene_rect();
        bounds.rect = bounds.rect ? bounds.rect->united(face) : face;
        ++bounds.count;
    }
    return bounds;
}

WaveCanvas::FitResult WaveCanvas::fit_to_content(double margin_fraction) {
    const FitResult empty{false, 0, QStringLiteral("empty")};
    const ContentBounds bounds = visible_content_bounds();
    if (!bounds.rect || !(bounds.rect->width() > 0.0) || !(bounds.rect->height() > 0.0)) return empty;
    const double f = std::clamp(std::isnan(margin_fraction) ? FIT_MARGIN_DEFAULT : margin_fraction, 0.0, 1.0);
    const double pad = f * std::max(bounds.rect->width(), bounds.rect->height());
    const QRectF region = bounds.rect->adjusted(-pad, -pad, pad, pad);
    const double ideal = std::min(viewport()->width() / region.width(), viewport()->height() / region.height());
    if (!(ideal > 0.0)) return empty;
    apply_zoom(nearest_rung(ideal));
    centerOn(region.center());
    return FitResult{true, bounds.count, QString()};
}

// ---- content, minimap, closing ----

void WaveCanvas::notify_content_changed() { emit content_changed(); }

bool WaveCanvas::shows_in_view(const QRectF& scene_rect) const {
    return mapToScene(viewport()->rect()).boundingRect().intersects(scene_rect);
}

bool WaveCanvas::shows_item(const QGraphicsItem* item) const {
    return item && item->isVisible() && shows_in_view(item->sceneBoundingRect());
}

void WaveCanvas::set_minimap_visible(bool visible) {
    minimap->setVisible(visible);
    if (!visible) return;
    minimap->refresh();
    minimap->reposition();
}

bool WaveCanvas::minimap_visible() const { return minimap->isVisible(); }

void WaveCanvas::close_selected_nodes() {
    std::vector<int> ids;
    for (const WaveNodeItem* node : selected_nodes()) ids.push_back(node->node_id);
    if (ids.empty()) {
        emit node_close_active_requested();
        return;
    }
    // Ids first: a receiver may close (and delete) node windows while we emit.
    for (int id : ids) emit node_close_requested(id);
}

std::unique_ptr<QMenu> WaveCanvas::build_node_window_menu(const WaveNodeItem& node, QPointF scene_pos) {
    return build_node_menu(*this, node, scene_pos);
}

std::unique_ptr<QMenu> WaveCanvas::build_empty_area_menu() {
    return build_canvas_menu(*this, [this] { reset_zoom(); });
}

void WaveCanvas::resizeEvent(QResizeEvent* event) {
    NodeHostMixin::resizeEvent(event);
    minimap->reposition();
    emit viewport_resized();
}

// ---- mouse and wheel ----

void WaveCanvas::mousePressEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    QGraphicsItem* item = itemAt(pos);
    set_last_click_pos(mapToScene(pos));
    if (!item && scene()->focusItem()) scene()->setFocusItem(nullptr);

    const Qt::MouseButton button = event->button();
    const Qt::KeyboardModifiers mods = event->modifiers();
    const bool left = button == Qt::LeftButton;
    if (left && mods == Qt::AltModifier) {
        _marquee_origin = pos;
        show_marquee_band(QRect(pos, QSize()));
        _marquee->show();
        event->accept();
        return;
    }
    if (button == Qt::RightButton) return NodeHostMixin::mousePressEvent(event);
    if (left && (mods & Qt::ShiftModifier)) {
        // Anywhere on a node window, its plot and footer included, Shift-click toggles
        // that node window: the canvas keeps the press for its item selection.
        if (WaveNodeItem* node = node_at(pos)) {
            node->setSelected(!node->isSelected());
            event->accept();
            return;
        }
    }
    if (left && (mods & Qt::ControlModifier)) {
        setDragMode(QGraphicsView::RubberBandDrag);
        return NodeHostMixin::mousePressEvent(event);
    }
    if (button == Qt::MiddleButton || (left && !item)) {
        if (left && !(mods & (Qt::ShiftModifier | Qt::ControlModifier))) scene()->clearSelection();
        start_pan(pos);
        event->accept();
        return;
    }
    NodeHostMixin::mousePressEvent(event);
}

// The second press of a quick double click arrives as a double-click event: the gestures
// the canvas keeps for itself (marquee, Shift selection, pan) must keep it too, or the
// item under the pointer would see what its first press never showed it.
void WaveCanvas::mouseDoubleClickEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    const Qt::KeyboardModifiers mods = event->modifiers();
    const bool left = event->button() == Qt::LeftButton;
    const bool kept = (left && mods == Qt::AltModifier) || (left && (mods & Qt::ShiftModifier) && node_at(pos)) ||
                      event->button() == Qt::MiddleButton;
    if (kept) return mousePressEvent(event);
    NodeHostMixin::mouseDoubleClickEvent(event);
}

// Our own hand drag: Qt's pans with the left button only and would let a node window
// under a middle press start its move.
void WaveCanvas::start_pan(QPoint view_pos) {
    _pan_last = view_pos;
    viewport()->setCursor(Qt::ClosedHandCursor);
}

void WaveCanvas::mouseMoveEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    if (_marquee_origin) {
        show_marquee_band(band_between(*_marquee_origin, pos));
        event->accept();
        return;
    }
    if (_pan_last) {
        const QPoint delta = pos - *_pan_last;
        _pan_last = pos;
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() - delta.x());
        verticalScrollBar()->setValue(verticalScrollBar()->value() - delta.y());
        event->accept();
        return;
    }
    NodeHostMixin::mouseMoveEvent(event);
}

void WaveCanvas::mouseReleaseEvent(QMouseEvent* event) {
    if (_marquee_origin) {
        finish_marquee();
        event->accept();
        return;
    }
    if (_pan_last) {
        _pan_last.reset();
        viewport()->unsetCursor();
    }
    NodeHostMixin::mouseReleaseEvent(event);
    setDragMode(QGraphicsView::NoDrag);
    notify_content_changed();
}

// The band is a child of the view while mouse positions are the viewport's: shift by
// the viewport's place inside the frame.
void WaveCanvas::show_marquee_band(const QRect& viewport_rect) {
    _marquee->setGeometry(viewport_rect.translated(viewport()->pos()));
}

void WaveCanvas::finish_marquee() {
    _marquee->hide();
    const QRect band = _marquee->geometry().translated(-viewport()->pos());
    _marquee_origin.reset();
    if (band.width() < MARQUEE_MIN_PX && band.height() < MARQUEE_MIN_PX) {
        zoom_out();  // an Alt-click
        return;
    }
    marquee_zoom(band);
}

void WaveCanvas::marquee_zoom(const QRect& band) {
    const QRectF region = mapToScene(band).boundingRect();
    if (!(region.width() > 0.0) || !(region.height() > 0.0)) return;
    const double ideal = std::min(viewport()->width() / region.width(), viewport()->height() / region.height());
    const int target = std::min(nearest_rung(ideal), max_zoom_level);
    if (target > zoom_level) {  // a marquee never zooms out
        scale_by_rungs(target - zoom_level);
        zoom_level = target;
        emit zoom_changed(target);
    }
    centerOn(region.center());
}

void WaveCanvas::wheelEvent(QWheelEvent* event) {
    if (event->modifiers() != Qt::AltModifier) return NodeHostMixin::wheelEvent(event);
    // Some platforms turn Alt+wheel into a horizontal turn.
    const int delta = event->angleDelta().y() != 0 ? event->angleDelta().y() : event->angleDelta().x();
    if (delta > 0) zoom_in();
    if (delta < 0) zoom_out();
    event->accept();
}

// ---- background ----

void WaveCanvas::drawBackground(QPainter* painter, const QRectF& rect) {
    painter->fillRect(rect, backgroundBrush());
    if (!_watermark) return;
    painter->save();
    painter->resetTransform();  // viewport coordinates: the logo stays put under pan and zoom
    painter->setOpacity(WATERMARK_OPACITY);
    const QSizeF size = _watermark->deviceIndependentSize();
    const QPointF corner((viewport()->width() - size.width()) / 2.0, (viewport()->height() - size.height()) / 2.0);
    painter->drawPixmap(corner, *_watermark);
    painter->restore();
}

// ---- painting ----

void WaveCanvas::paintEvent(QPaintEvent* event) {
    _painting = event->region();
    NodeHostMixin::paintEvent(event);
    _painting.reset();
}

// Each window is drawn clipped to where it shows; the scene draws a top-level item with
// its children, and takes the view's transform from the painter. The clip is set in the
// viewport's coordinates, under whatever the painter maps them with (a graphics effect
// on the canvas paints it elsewhere). A paint that did not come through paintEvent
// draws everything.
void WaveCanvas::drawItems(QPainter* painter, int count, QGraphicsItem* items[],
                           const QStyleOptionGraphicsItem options[]) {
    if (!_skip_covered || !_painting || count <= 1) return NodeHostMixin::drawItems(painter, count, items, options);
    const std::vector<WindowToDraw> windows =
        windows_to_draw(std::vector<QGraphicsItem*>(items, items + count), *_painting, viewportTransform());
    const QTransform view = painter->worldTransform();
    const QTransform viewport_to_device = viewportTransform().inverted() * view;
    for (const WindowToDraw& window : windows) {
        QStyleOptionGraphicsItem option;
        QGraphicsItem* item = window.item;
        painter->save();
        if (window.shown) {
            painter->setWorldTransform(viewport_to_device);
            painter->setClipRegion(*window.shown, Qt::IntersectClip);
            painter->setWorldTransform(view);
        }
        NodeHostMixin::drawItems(painter, 1, &item, &option);
        painter->restore();
    }
}

// A scrolled viewport would carry the watermark along; repaint it whole instead.
void WaveCanvas::scrollContentsBy(int dx, int dy) {
    NodeHostMixin::scrollContentsBy(dx, dy);
    if (_watermark) viewport()->update();
}

}  // namespace pellisar
