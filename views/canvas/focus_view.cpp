/*
 * Sets up a view whose scene follows the viewport's size and turns zoom keys into signals for a
 * waveform zoom. The constructor gives the view its scene before the settings, brush and shortcuts
 * are applied; resizeEvent then keeps the scene rectangle equal to the viewport, starting at 0, 0.
 * Node lookup, drops and the remaining wheel turns are left to NodeHostMixin.
 */
#include "canvas/focus_view.h"

#include <QGraphicsScene>
#include <QMenu>
#include <QPainter>
#include <QResizeEvent>
#include <QWheelEvent>

#include "app_constants/canvas_constants.h"
#include "app_constants/palette.h"
#include "canvas/node_menus.h"
#include "helpers_app/standard_keys.h"
#include "waveform/waveform_constants.h"

namespace pellisar {

FocusView::FocusView(const AppContext&, QWidget* parent) : FocusView(parent) {}

FocusView::FocusView(QWidget* parent) : NodeHostMixin(parent), _scene(new QGraphicsScene(this)) {
    // With no index, moving or resizing an item costs no tree upkeep; lookups walk the item list
    // instead.
    _scene->setItemIndexMethod(QGraphicsScene::NoIndex);
    setScene(_scene);
    apply_view_settings();
    _rebuild_palette();
    bind_shortcuts();
}

std::unique_ptr<QMenu> FocusView::build_node_window_menu(const WaveNodeItem& node, QPointF scene_pos) {
    return build_node_menu(*this, node, scene_pos);
}

void FocusView::apply_view_settings() {
    setObjectName(QStringLiteral("FocusView"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setDragMode(QGraphicsView::NoDrag);
    setRenderHint(QPainter::Antialiasing);
    setFocusPolicy(Qt::StrongFocus);
}

void FocusView::bind_shortcuts() {
    // On many layouts Plus is the shifted Equal key, so the plain key zooms in too.
    bind_keys({standard_key_sequence(QKeySequence::ZoomIn), QKeySequence(Qt::Key_Plus), QKeySequence(Qt::Key_Equal)},
              [this] { emit waveform_zoom_requested(WF_TIME_ZOOM_STEP); });
    // The reciprocal factor makes one step out undo one step in.
    bind_keys({standard_key_sequence(QKeySequence::ZoomOut), QKeySequence(Qt::Key_Minus)},
              [this] { emit waveform_zoom_requested(1.0 / WF_TIME_ZOOM_STEP); });
    bind_keys({QKeySequence(Qt::CTRL | Qt::Key_0)}, [this] { emit waveform_zoom_reset_requested(); });
    bind_keys({QKeySequence(Qt::Key_Escape)}, [this] { _on_escape_pressed(); });
}

void FocusView::_rebuild_palette() {
    setBackgroundBrush(COLOR_BG_DARK.color());
    viewport()->update();
}

void FocusView::resizeEvent(QResizeEvent* event) {
    NodeHostMixin::resizeEvent(event);
    _scene->setSceneRect(0.0, 0.0, viewport()->width(), viewport()->height());
    emit viewport_resized();
}

// Focus mode has no canvas zoom: an Alt-only turn ends here instead of reaching the plot.
void FocusView::wheelEvent(QWheelEvent* event) {
    // Compares the whole set of modifiers, so Alt held together with another modifier still goes
    // on to the scene.
    if (event->modifiers() == Qt::AltModifier) {
        event->accept();
        return;
    }
    NodeHostMixin::wheelEvent(event);
}

}  // namespace pellisar
