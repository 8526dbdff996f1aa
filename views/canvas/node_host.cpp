/*
 * Handles input for views that show node windows: Space, Escape, context menus and drags become
 * signals or menus, and the rest goes to QGraphicsView. A drag passes through enter and move, then
 * leave or drop; usable_selection decides whether a dragged selection still fits its source node,
 * and handle_drop sends selections and files out as signals without changing nodes itself. Nodes
 * are looked up afresh in the scene by position or id, and the one preview on show is remembered
 * by id, so a removed node leaves no dangling pointer.
 */
#include "canvas/node_host.h"

#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QShortcut>

#include <algorithm>
#include <cmath>

#include "app_constants/canvas_constants.h"
#include "app_constants/identity_constants.h"
#include "canvas/canvas_placement.h"
#include "nodes_ui/wave_node_item.h"
#include "nodes/wave_document.h"
#include "waveform/waveform_item.h"

namespace pellisar {
namespace {

// Both extension tests compare case-sensitively, so callers lower the path first.
bool is_project_path(const QString& lower_path) { return lower_path.endsWith(QLatin1String(PROJECT_EXT)); }

bool is_audio_import_path(const QString& lower_path) {
    return std::any_of(AUDIO_IMPORT_EXTS.begin(), AUDIO_IMPORT_EXTS.end(),
                       [&](const char* ext) { return lower_path.endsWith(QLatin1String(ext)); });
}

// Whether the drag carries a local file the hosts open: a WAV file or a project.
bool carries_openable_file(const QMimeData* mime) {
    if (!mime || !mime->hasUrls()) return false;
    const QList<QUrl> urls = mime->urls();
    return std::any_of(urls.begin(), urls.end(), [](const QUrl& url) {
        if (!url.isLocalFile()) return false;
        const QString lower = url.toLocalFile().toLower();
        return is_project_path(lower) || is_audio_import_path(lower);
    });
}

// A relative path made absolute against the folder the editor runs in, so that every
// user of a dropped path (the node, the recent list, the project's relative paths) names
// the same file wherever it is read from later; an absolute path as it came.
QString absolute_dropped_path(const QString& path) {
    const QFileInfo file(path);
    return file.isRelative() ? file.absoluteFilePath() : path;
}

// The payload's length in target frames: end − start (at least 0), converted from the
// source's rate when the payload names a different one; halves go to the even frame.
int64_t preview_length(const QMimeData* mime, const SelectionPayload& payload, int64_t target_rate) {
    const int64_t length = std::max<int64_t>(0, payload.end - payload.start);
    // 48000 frames from a 48 kHz source become 44100 in a 44.1 kHz target. A rate of 0 or less on
    // either side leaves the length as it is.
    const int64_t source_rate = selection_mime_rate(mime);
    if (source_rate <= 0 || target_rate <= 0 || source_rate == target_rate) return length;
    return static_cast<int64_t>(std::nearbyint(double(length) * double(target_rate) / double(source_rate)));
}

}  // namespace

NodeHostMixin::NodeHostMixin(QWidget* parent) : QGraphicsView(parent) { setAcceptDrops(true); }

NodeHostMixin::~NodeHostMixin() = default;

// itemAt returns the topmost item, which may be a child of the window, so the search climbs the
// parents until it meets the node.
WaveNodeItem* NodeHostMixin::node_at(QPoint view_pos) const {
    for (QGraphicsItem* item = itemAt(view_pos); item; item = item->parentItem())
        if (auto* node = qgraphicsitem_cast<WaveNodeItem*>(item)) return node;
    return nullptr;
}

std::vector<WaveNodeItem*> NodeHostMixin::selected_nodes() const {
    std::vector<WaveNodeItem*> nodes;
    if (!scene()) return nodes;
    for (QGraphicsItem* item : scene()->selectedItems())
        if (auto* node = qgraphicsitem_cast<WaveNodeItem*>(item)) nodes.push_back(node);
    return nodes;
}

// A walk over all items in the scene; null means no node here carries that id, which callers must
// expect.
WaveNodeItem* NodeHostMixin::node_by_id(int node_id) const {
    if (!scene()) return nullptr;
    for (QGraphicsItem* item : scene()->items()) {
        auto* node = qgraphicsitem_cast<WaveNodeItem*>(item);
        if (node && node->node_id == node_id) return node;
    }
    return nullptr;
}

void NodeHostMixin::set_recent_audio_provider(RecentAudioProvider fn) { _recent_audio_provider = std::move(fn); }

std::vector<std::string> NodeHostMixin::recent_audio_paths() const {
    if (!_recent_audio_provider) return {};
    try {
        return _recent_audio_provider();
    } catch (...) {
        return {};  // a failing provider reads as an empty list; nothing is reported
    }
}

std::unique_ptr<QMenu> NodeHostMixin::context_menu_at(QPoint view_pos) {
    // Stored first because last_click_pos() is what the node menu is given below.
    set_last_click_pos(mapToScene(view_pos));
    if (WaveNodeItem* node = node_at(view_pos)) return build_node_window_menu(*node, last_click_pos());
    return build_empty_area_menu();
}

std::unique_ptr<QMenu> NodeHostMixin::build_empty_area_menu() { return nullptr; }

void NodeHostMixin::add_window_shortcut(const QKeySequence& key, std::function<void()> fn) {
    auto* shortcut = new QShortcut(key, this);
    shortcut->setContext(Qt::WindowShortcut);
    connect(shortcut, &QShortcut::activated, this, std::move(fn));
}

// Widgets embedded in the scene take part through a proxy, so a proxy as focus item means the
// keyboard belongs to one of them.
bool NodeHostMixin::embedded_widget_has_focus() const {
    QGraphicsItem* focus = scene() ? scene()->focusItem() : nullptr;
    return focus && qgraphicsitem_cast<QGraphicsProxyWidget*>(focus);
}

// Escape works in two steps: the first press takes the focus from an embedded widget, and with
// none focused a press clears the selection.
void NodeHostMixin::_on_escape_pressed() {
    if (!scene()) return;
    if (embedded_widget_has_focus()) {
        scene()->setFocusItem(nullptr);
        return;
    }
    scene()->clearSelection();
    viewport()->update();
}

void NodeHostMixin::keyPressEvent(QKeyEvent* event) {
    // Auto-repeat is left out so that holding Space toggles the transport once, and a focused
    // embedded widget keeps Space for itself, say for typing.
    const bool plain_space =
        event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier && !event->isAutoRepeat();
    if (plain_space && !embedded_widget_has_focus()) {
        emit transport_toggle_requested();
        event->accept();
        return;
    }
    QGraphicsView::keyPressEvent(event);
}

void NodeHostMixin::contextMenuEvent(QContextMenuEvent* event) {
    // The pointer owns the menu until exec returns, when the menu has closed; a null menu means
    // there is nothing to show at this place.
    std::unique_ptr<QMenu> menu = context_menu_at(event->pos());
    event->accept();  // items never receive the context-menu event
    if (menu) menu->exec(event->globalPos());
}

// The payload is checked against the source node as it is now: the node must be in this scene and
// hold a document, and the payload must pass selection_payload_fits for that document's frames and
// channels.
std::optional<SelectionPayload> NodeHostMixin::usable_selection(const QMimeData* mime) const {
    std::optional<SelectionPayload> payload = decode_selection_mime(mime);
    if (!payload) return std::nullopt;
    const WaveNodeItem* source = node_by_id(payload->node_id);
    if (!source || !source->doc()) return std::nullopt;
    if (!selection_payload_fits(mime, source->doc()->frames(), source->doc()->channels())) return std::nullopt;
    return payload;
}

void NodeHostMixin::update_drop_preview(const QMimeData* mime, const SelectionPayload& payload, QPoint view_pos) {
    WaveNodeItem* target = node_at(view_pos);
    // The source node shows no preview of its own selection, in line with handle_drop, which
    // refuses a drop there.
    if (!target || !target->doc() || !target->waveform() || target->node_id == payload.node_id) {
        clear_drop_preview();
        return;
    }
    const int64_t length = preview_length(mime, payload, target->doc()->sample_rate());
    const int64_t frame = target->waveform()->frame_at_scene_pos(mapToScene(view_pos));
    // Only one id is remembered, so the old node's preview must go before the id is overwritten,
    // or nothing would clear it later.
    if (_preview_node && *_preview_node != target->node_id) clear_drop_preview();
    _preview_node = target->node_id;
    target->waveform()->set_drop_preview(frame, length);
}

void NodeHostMixin::clear_drop_preview() {
    if (!_preview_node) return;
    WaveNodeItem* node = node_by_id(*_preview_node);
    // Forgotten even if the node has since left the scene, when there is nothing left to clear.
    _preview_node.reset();
    if (node && node->waveform()) node->waveform()->set_drop_preview(std::nullopt, 0);
}

// The default handling runs first in any case: the view keeps the entering drag for its
// later leave event.
void NodeHostMixin::dragEnterEvent(QDragEnterEvent* event) {
    QGraphicsView::dragEnterEvent(event);
    if (usable_selection(event->mimeData()) || carries_openable_file(event->mimeData())) event->acceptProposedAction();
}

// Qt refuses the drop of a drag whose moves were not accepted, so every step answers.
void NodeHostMixin::dragMoveEvent(QDragMoveEvent* event) {
    const QMimeData* mime = event->mimeData();
    if (std::optional<SelectionPayload> payload = usable_selection(mime)) {
        update_drop_preview(mime, *payload, event->position().toPoint());
        event->acceptProposedAction();
        return;
    }
    clear_drop_preview();
    if (carries_openable_file(mime)) {
        event->acceptProposedAction();
        return;
    }
    QGraphicsView::dragMoveEvent(event);
}

void NodeHostMixin::dragLeaveEvent(QDragLeaveEvent* event) {
    clear_drop_preview();
    QGraphicsView::dragLeaveEvent(event);
}

void NodeHostMixin::dropEvent(QDropEvent* event) {
    // Runs before handle_drop, so receivers of its signals find no drop preview on the nodes.
    clear_drop_preview();
    const QPoint view_pos = event->position().toPoint();
    if (handle_drop(event->mimeData(), mapToScene(view_pos), view_pos)) {
        event->acceptProposedAction();
        return;
    }
    // A drop not taken here goes to the view's own handling, which offers it to the items.
    QGraphicsView::dropEvent(event);
    // Qt's view reports a drop that no item took as accepted; a refused selection must
    // not look taken to the waveform that dragged it out.
    if (decode_selection_mime(event->mimeData())) {
        event->setDropAction(Qt::IgnoreAction);
        event->ignore();
    }
}

bool NodeHostMixin::handle_drop(const QMimeData* mime, QPointF scene_pos, QPoint view_pos) {
    if (!mime) return false;
    // Data that decodes as a selection is settled here: if it no longer fits its source or lands
    // on that same node it is refused, even if the data also has URLs.
    if (decode_selection_mime(mime)) {
        const std::optional<SelectionPayload> payload = usable_selection(mime);
        if (!payload) return false;
        WaveNodeItem* target = node_at(view_pos);
        if (target && target->node_id == payload->node_id) return false;
        if (target) {
            // A target without a document or waveform has no time axis to map to, so the frame is
            // 0.
            const int64_t frame =
                target->doc() && target->waveform() ? target->waveform()->frame_at_scene_pos(scene_pos) : 0;
            emit selection_combined(payload->node_id, payload->start, payload->end, target->node_id, frame,
                                    selection_mime_channels(mime));
            return true;
        }
        emit selection_dropped(payload->node_id, payload->start, payload->end, scene_pos);
        return true;
    }
    if (mime->hasUrls()) return handle_dropped_urls(mime->urls(), scene_pos);
    return false;
}

bool NodeHostMixin::handle_dropped_urls(const QList<QUrl>& urls, QPointF scene_pos) {
    bool routed = false;
    bool project_seen = false;
    // One cascade serves the whole drop and advances only for audio files: three of them dropped
    // at 1000, 1000 land there, then at 1030, 1030 and 1060, 1060.
    NodeCascade cascade(scene_pos);
    for (const QUrl& url : urls) {
        if (!url.isLocalFile()) continue;
        const QString path = absolute_dropped_path(url.toLocalFile());
        // Lower case serves the extension tests only; the signals carry the path with its own
        // case.
        const QString lower = path.toLower();
        if (is_project_path(lower)) {
            // Opening a project replaces the canvas, so only the first one counts.
            if (project_seen) continue;
            project_seen = true;
            emit project_dropped(path);
            routed = true;
        } else if (is_audio_import_path(lower)) {
            emit file_dropped(path, cascade.next());
            routed = true;
        }
    }
    return routed;
}

}  // namespace pellisar
