/*
 * Moves the active node's window between the canvas scene and the focus view's scene and keeps
 * what is needed to undo that. Turning the mode on records geometry, minimap state and canvas
 * centre before anything is moved or hidden, and turning it off hands the window back first and
 * restores those records afterwards. In between, _layout_focus does the swapping and may be called
 * again at will, since it moves a window only when the active node has changed. The snapshot map
 * holds entries only during the mode, so the methods that read it answer from the live windows at
 * other times.
 */
#include "main/focus_mode.h"

#include <QGraphicsScene>
#include <QLayout>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStackedWidget>

#include <algorithm>

#include "canvas/focus_view.h"
#include "canvas/wave_canvas.h"
#include "main/node_registry.h"
#include "main/project_session.h"
#include "minimap/minimap_view.h"
#include "nodes_ui/node_constants.h"
#include "nodes_ui/wave_node_item.h"
#include "toolbar/main_toolbar.h"
#include "waveform/waveform_item.h"

namespace pellisar {
namespace {

// The scene point at the exact middle of the canvas's viewport.
QPointF viewport_centre(const WaveCanvas& canvas) {
    // QRectF keeps the true middle where QRect::center() works in whole pixels: an 800 by 600
    // viewport gives (400, 300) here, not (399, 299). scroll_to_centre uses the same formula, so a
    // centre saved and restored refers to the same spot.
    return canvas.viewportTransform().inverted().map(QRectF(canvas.viewport()->rect()).center());
}

// Scrolls `point` to the middle of the canvas's viewport, to the nearest whole pixel:
// centerOn cuts toward zero, and a view centred again and again that way walks off.
void scroll_to_centre(WaveCanvas& canvas, QPointF point) {
    // The offset is in viewport pixels, the unit of the scroll bars. A point 2.6 pixels right of
    // the middle scrolls by 3, where cutting would scroll by 2. The bars clamp to their range, so
    // a point near the scene's edge may stay off centre.
    const QPointF off = canvas.viewportTransform().map(point) - QRectF(canvas.viewport()->rect()).center();
    canvas.horizontalScrollBar()->setValue(canvas.horizontalScrollBar()->value() + qRound(off.x()));
    canvas.verticalScrollBar()->setValue(canvas.verticalScrollBar()->value() + qRound(off.y()));
}

}  // namespace

FocusMode::FocusMode(NodeRegistry& registry, WaveCanvas& canvas, FocusView& focus_view, QStackedWidget& view_stack,
                     MainToolbar& toolbar, ProjectSession& session, QObject* parent)
    : QObject(parent),
      _registry(registry),
      _canvas(canvas),
      _focus_view(focus_view),
      _view_stack(view_stack),
      _toolbar(toolbar),
      _session(session) {
    // Without this connection a closed node would keep its snapshot and could still count as the
    // focused one.
    connect(&_registry, &NodeRegistry::removed, this, &FocusMode::_forget_node);
}

void FocusMode::set_focus_mode(bool on) {
    if (on == _focus_mode) return;
    if (on) {
        _canvas_geometry.clear();
        for (const auto& [node_id, record] : _registry.nodes()) {
            _canvas_geometry[node_id] = NodeGeometry{record.item->pos(), record.item->width(), record.item->height()};
        }
        const std::optional<int> active = _registry.active_node_id();
        // The snapshot is complete by now and _focus_mode is still false, so a _layout_focus
        // reached from this activation would return at once.
        if (!active || !_registry.contains(*active)) {
            if (!_registry.empty()) _registry._activate_node(_registry.nodes().begin()->first);
        }
        // isHidden() reports only an explicit hide, so the answer does not depend on whether the
        // canvas itself is on screen. It has to be read before set_minimap_visible(false) below.
        _minimap_was_visible = !_canvas.minimap->isHidden();
        _canvas_centre_to_restore = viewport_centre(_canvas);
        _canvas.set_minimap_visible(false);
        // Set before _layout_focus, which does nothing while the mode is off.
        _focus_mode = true;
        _view_stack.setCurrentWidget(&_focus_view);
        _layout_focus();
        _focus_view.setFocus();
    } else {
        // The window must be back in the canvas scene and out of full bleed before its stored size
        // and position are applied below.
        _unfocus_node();
        _focus_mode = false;
        {
            // Each window goes back to the place a project stored for it during the mode.
            const ProjectSession::LoadingBracket unchanged_layout(_session);
            for (const auto& [node_id, geometry] : _canvas_geometry) {
                if (WaveNodeItem* item = _registry.item_of(node_id)) {
                    item->set_size(geometry.width, geometry.height);
                    item->setPos(geometry.pos);
                }
            }
        }
        for (const auto& [node_id, record] : _registry.nodes()) record.item->setVisible(true);
        _canvas_geometry.clear();
        _view_stack.setCurrentWidget(&_canvas);
        // A hidden canvas takes the size the window got meanwhile only now, and a resize
        // keeps its top-left corner: centre it again once it has its size.
        if (QLayout* stack_layout = _view_stack.layout()) stack_layout->activate();
        scroll_to_centre(_canvas, _canvas_centre_to_restore);
        _canvas.set_minimap_visible(_minimap_was_visible);
        _canvas.setFocus();
    }
    {
        // The toolbar is only being told the new state, so its own signals are held back and
        // cannot come round as another request to switch.
        const QSignalBlocker blocker(&_toolbar);
        _toolbar.set_focus_mode(on);
    }
    // Emitted last, so listeners find the view, the windows and the toolbar already in the new
    // state.
    emit mode_changed(on);
}

void FocusMode::_layout_focus() {
    if (!_focus_mode) return;
    const std::optional<int> active = _registry.active_node_id();
    if (!active || !_registry.contains(*active)) {
        // With no node left there is nothing to show, and the mode itself stays on with an empty
        // view.
        if (_registry.empty()) {
            _unfocus_node();
            return;
        }
        _registry._activate_node(_registry.nodes().begin()->first);
    }
    const int node_id = *_registry.active_node_id();
    WaveNodeItem* item = _registry.item_of(node_id);
    // For the node already shown this block is skipped and only the geometry below is renewed, as
    // a resize of the view needs. Otherwise the previous window goes back first, so that one
    // window at most is in the focus view.
    if (_focused_node_id != node_id) {
        _unfocus_node();
        if (QGraphicsScene* scene = item->scene()) scene->removeItem(item);
        _focus_view.scene()->addItem(item);
        item->set_full_bleed(true);
        item->setVisible(true);
        _focused_node_id = node_id;
    }
    const QSize viewport = _focus_view.viewport()->size();
    // The window never gets smaller than its minimum. If the viewport is 40 pixels narrower than
    // NODE_MIN_W, the window and the scene rect keep NODE_MIN_W and the view covers 40 pixels less
    // than the scene.
    const double w = std::max<double>(NODE_MIN_W, viewport.width());
    const double h = std::max<double>(NODE_MIN_H, viewport.height());
    item->setPos(0, 0);
    item->set_size(w, h);
    _focus_view.scene()->setSceneRect(0, 0, w, h);
}

// Gives the window back to the canvas scene but leaves it at the focus view's size and position.
// Its canvas geometry returns only when set_focus_mode(false) applies the snapshot.
void FocusMode::_unfocus_node() {
    if (!_focused_node_id) return;
    WaveNodeItem* item = _registry.item_of(*_focused_node_id);
    // Cleared before the item is tested, so a node whose window no longer exists is not remembered
    // as focused.
    _focused_node_id.reset();
    if (!item) return;
    if (item->scene() != _canvas.scene()) {
        if (QGraphicsScene* scene = item->scene()) scene->removeItem(item);
        _canvas.scene()->addItem(item);
    }
    item->set_full_bleed(false);
}

void FocusMode::_zoom_focused_waveform(double factor) {
    if (!_focused_node_id) return;
    const NodeRecord* found = _registry.find(*_focused_node_id);
    if (!found || !found->doc || !found->item->waveform()) return;
    found->item->waveform()->zoom_time(factor);
}

void FocusMode::_reset_focused_waveform_zoom() {
    if (!_focused_node_id) return;
    if (const WaveDocumentPtr doc = _registry.document_of(*_focused_node_id)) doc->view_all();
}

QWidget* FocusMode::_focus_view_for_mode() const {
    // The casts give both branches one type, as the conditional operator does not look for a
    // common base class itself.
    return _focus_mode ? static_cast<QWidget*>(&_focus_view) : static_cast<QWidget*>(&_canvas);
}


void FocusMode::take_new_node(int node_id, QPointF scene_pos) {
    if (!_focus_mode) return;
    // Where the window goes back to, and what a project stores, when the mode ends.
    _canvas_geometry[node_id] = NodeGeometry{scene_pos, NODE_DEFAULT_W, NODE_DEFAULT_H};
    // Activation comes before the layout because _layout_focus shows whichever node is active.
    _registry._activate_node(node_id);
    _layout_focus();
}

NodeGeometry FocusMode::_stored_geometry(const NodeRecord& record) const {
    if (_focus_mode) {
        // A node without a snapshot falls through to its live geometry.
        if (const auto snapshot = _canvas_geometry.find(record.node_id); snapshot != _canvas_geometry.end()) {
            return snapshot->second;
        }
    }
    return NodeGeometry{record.item->pos(), record.item->width(), record.item->height()};
}

void FocusMode::restore_canvas_centre_to(QPointF centre) {
    // Ignored outside the mode, because entering it overwrites the value with the canvas's current
    // centre.
    if (_focus_mode) _canvas_centre_to_restore = centre;
}

bool FocusMode::set_snapshot_size(int node_id, double width, double height) {
    // Changes only the remembered size. The window on screen keeps filling the focus view, and the
    // position in the snapshot stays as it was.
    const auto snapshot = _canvas_geometry.find(node_id);
    if (snapshot == _canvas_geometry.end()) return false;
    snapshot->second.width = width;
    snapshot->second.height = height;
    return true;
}

// Its window is gone: nothing of the node is shown or restored any more.
void FocusMode::_forget_node(int node_id) {
    // Only state is dropped here; another node fills the view at the next _layout_focus.
    if (_focused_node_id == node_id) _focused_node_id.reset();
    _canvas_geometry.erase(node_id);
}

}  // namespace pellisar
