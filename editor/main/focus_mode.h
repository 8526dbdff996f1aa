#pragma once
// Focus mode: one node window at a time fills the focus view, the active one. While the
// mode is on it keeps a snapshot of every window's place and size on the canvas, which the
// windows take back when it ends and which a project stores meanwhile; so taking them
// back changes nothing a project stores, and does not mark the layout changed. The
// minimap is hidden for the mode and the user's choice kept. A node leaving the registry
// leaves the mode's state with it.
//
// Signal: `mode_changed` once the mode has been turned on or off.
// GUI thread only.

#include <QObject>
#include <QPointF>

#include <map>
#include <optional>

#include "main/node_record.h"

class QStackedWidget;
class QWidget;

namespace pellisar {

class FocusView;
class MainToolbar;
class NodeRegistry;
class ProjectSession;
class WaveCanvas;

class FocusMode : public QObject {
    Q_OBJECT

public:
    FocusMode(NodeRegistry& registry, WaveCanvas& canvas, FocusView& focus_view, QStackedWidget& view_stack,
              MainToolbar& toolbar, ProjectSession& session, QObject* parent = nullptr);

    bool focus_mode() const { return _focus_mode; }
    std::optional<int> focused_node_id() const { return _focused_node_id; }
    void set_focus_mode(bool on);
    // Shows the active node (the first in open order when none is) in the focus view.
    void _layout_focus();
    void _zoom_focused_waveform(double factor);
    void _reset_focused_waveform_zoom();
    // The view on screen: the focus view in Focus mode, else the canvas.
    QWidget* _focus_view_for_mode() const;

    // A node made while the mode is on: its canvas place is remembered, and it is
    // activated and shown at once.
    void take_new_node(int node_id, QPointF scene_pos);
    // In Focus mode a window shows the focus view's geometry; its place on the canvas is
    // the snapshot the mode keeps.
    NodeGeometry _stored_geometry(const NodeRecord& record) const;
    // While the mode is on: the scene point the canvas shows in its middle when the mode
    // ends (a project opened meanwhile brings its own centre).
    void restore_canvas_centre_to(QPointF centre);
    // The canvas size of a node the mode keeps a snapshot of; false when it keeps none.
    bool set_snapshot_size(int node_id, double width, double height);
    // The user's minimap choice, which the mode hides but keeps.
    bool minimap_choice() const { return _minimap_was_visible; }
    void set_minimap_choice(bool visible) { _minimap_was_visible = visible; }

signals:
    void mode_changed(bool on);

private:
    void _unfocus_node();
    void _forget_node(int node_id);

    NodeRegistry& _registry;
    WaveCanvas& _canvas;
    FocusView& _focus_view;
    QStackedWidget& _view_stack;
    MainToolbar& _toolbar;
    ProjectSession& _session;

    bool _focus_mode = false;
    std::map<int, NodeGeometry> _canvas_geometry;
    std::optional<int> _focused_node_id;
    bool _minimap_was_visible = true;
    // The scene point the canvas shows in the middle of its viewport when the mode ends:
    // its centre when the mode began, or the centre of a project opened meanwhile.
    QPointF _canvas_centre_to_restore;
};

}  // namespace pellisar
