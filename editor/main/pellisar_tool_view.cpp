// The file bar and whether a window shows in the canvas's view. The view preferences are
// ViewPreferences', the overlays EditorOverlays', Focus mode itself is FocusMode's.
#include <QTimer>

#include <vector>

#include "canvas/wave_canvas.h"
#include "file_bar/file_bar.h"
#include "main/focus_mode.h"
#include "main/node_registry.h"
#include "main/pellisar_tool.h"
#include "nodes_ui/wave_node_item.h"

namespace pellisar {

// ---- file bar ----

void PellisarTool::_schedule_file_bar_refresh() { _file_bar_refresh_timer->start(); }

void PellisarTool::_refresh_file_bar() {
    if (_file_bar_holds > 0) {
        _file_bar_stale = true;
        return;
    }
    _file_bar_refresh_timer->stop();  // this refresh is the one a pending one would make
    std::vector<FileBarEntry> entries;
    for (const NodeRecord* record : _registry->_nodes_in_open_order()) {
        entries.push_back(FileBarEntry{record->node_id, record->label, record->doc && record->doc->dirty()});
    }
    _file_bar->set_files(entries, _registry->active_node_id());
}

bool PellisarTool::_shows_in_view(const QRectF& scene_rect) const {
    if (!_canvas) return false;
    return _canvas->mapToScene(_canvas->viewport()->rect()).boundingRect().intersects(scene_rect);
}

bool PellisarTool::_node_in_view(int node_id) const {
    const WaveNodeItem* item = _registry->item_of(node_id);
    return item && item->isVisible() && _shows_in_view(item->sceneBoundingRect());
}

void PellisarTool::_on_file_bar_clicked(int node_id) {
    if (!_registry->contains(node_id)) return;
    _registry->_activate_node(node_id);
    if (_focus->focus_mode()) {
        _focus->_layout_focus();
    } else {
        _center_on_node(node_id);
    }
    _focus->_focus_view_for_mode()->setFocus();
}

void PellisarTool::_on_selection_dropped_to_bar(int source_node_id, qint64 start, qint64 end) {
    const QPointF centre = _canvas->mapToScene(_canvas->viewport()->rect().center());
    const std::optional<int> made = _on_selection_dropped(source_node_id, start, end, centre);
    if (made && _focus->focus_mode()) {
        _registry->_activate_node(*made);
        _focus->_layout_focus();
    }
}

}  // namespace pellisar
