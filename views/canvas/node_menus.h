#pragma once
// The right-click menus of the node hosts, built afresh for every click and discarded
// after they close. Each row emits its host's signal, node id first; nothing here
// decides whether a command applies (that is the editor's call).

#include <QPointF>

#include <functional>
#include <memory>

class QMenu;

namespace pellisar {

class NodeHostMixin;
class WaveNodeItem;

// The node menu for `node`, right-clicked at `scene_pos`: the command tables, loop and
// marker rows that apply at that point, display, save, inspectors and Close.
std::unique_ptr<QMenu> build_node_menu(NodeHostMixin& host, const WaveNodeItem& node, QPointF scene_pos);

// The canvas's empty-area menu, on the canvas as `host`: new and open file at the last
// click position, the recent audio files (the provider is asked now), Fit to Content,
// Reset Zoom (which calls `reset_zoom`) and a disabled Paste.
std::unique_ptr<QMenu> build_canvas_menu(NodeHostMixin& host, std::function<void()> reset_zoom);

}  // namespace pellisar
