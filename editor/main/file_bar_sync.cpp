/*
 * Rebuilds the file bar from the registry's nodes and carries clicks and dropped selections back
 * from the bar to the nodes. Refreshes can be put off in three ways: a timer gathers requests made
 * in one event-loop turn, a counted hold records that one was missed, and pending node windows
 * postpone it to the last of them.
 */
#include "main/file_bar_sync.h"

#include <QTimer>
#include <QWidget>

#include <utility>
#include <vector>

#include "canvas/wave_canvas.h"
#include "file_bar/file_bar.h"
#include "main/focus_mode.h"
#include "main/node_registry.h"
#include "main/turn_pacer.h"

namespace pellisar {

FileBarSync::FileBarSync(NodeRegistry& registry, FileBar& file_bar, FocusMode& focus, WaveCanvas& canvas,
                         const TurnPacer& node_work, Handover flows, std::function<bool()> shutting_down,
                         QObject* parent)
    : QObject(parent),
      _registry(registry),
      _file_bar(file_bar),
      _focus(focus),
      _canvas(canvas),
      _node_work(node_work),
      _flows(std::move(flows)),
      _shutting_down(std::move(shutting_down)) {
    _refresh_timer = new QTimer(this);
    _refresh_timer->setSingleShot(true);
    // With a zero interval and a single shot, scheduling five times before control returns to the
    // event loop restarts the same timer and gives one refresh.
    _refresh_timer->setInterval(0);
    connect(_refresh_timer, &QTimer::timeout, this, &FileBarSync::_refresh_file_bar);
}

void FileBarSync::_schedule_file_bar_refresh() { _refresh_timer->start(); }

void FileBarSync::_refresh_file_bar() {
    if (_holds > 0) {
        _stale = true;
        return;
    }
    if (_node_work.pending(TurnPacer::Lane::windows) > 0) return;  // the last window asks again
    _refresh_timer->stop();  // this refresh is the one a pending one would make
    std::vector<FileBarEntry> entries;
    for (const NodeRecord* record : _registry._nodes_in_open_order()) {
        // A node still loading has no document and is listed as not dirty.
        entries.push_back(FileBarEntry{record->node_id, record->label, record->doc && record->doc->dirty()});
    }
    _file_bar.set_files(entries, _registry.active_node_id());
}

void FileBarSync::_hold_file_bar() { ++_holds; }

void FileBarSync::_release_file_bar() {
    // Holds nest, and each needs its own release: after two holds the first release leaves the
    // count at 1 and does nothing, and the second refreshes, but only if a refresh was asked for
    // meanwhile.
    if (--_holds > 0 || !_stale || _shutting_down()) return;
    _stale = false;
    _refresh_file_bar();
}

void FileBarSync::_on_file_bar_clicked(int node_id) {
    if (!_registry.contains(node_id)) return;
    _registry._activate_node(node_id);
    if (_focus.focus_mode()) {
        _focus._layout_focus();
    } else {
        _flows.center_on_node(node_id);
    }
    // Keyboard focus moves last, after the mode's layout or centring, to the view that is showing.
    _focus._focus_view_for_mode()->setFocus();
}

void FileBarSync::_on_selection_dropped_to_bar(int source_node_id, qint64 start, qint64 end) {
    const QPointF centre = _canvas.mapToScene(_canvas.viewport()->rect().center());
    const std::optional<int> made = _flows.selection_dropped(source_node_id, start, end, centre);
    // The drop may make no node. In Focus mode the new node must become active before the layout,
    // which is then redone for it.
    if (made && _focus.focus_mode()) {
        _registry._activate_node(*made);
        _focus._layout_focus();
    }
}

}  // namespace pellisar
