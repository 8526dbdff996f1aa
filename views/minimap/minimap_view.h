#pragma once
// The canvas minimap: a schematic overview in the canvas's bottom-right corner with one
// rounded rectangle per node window and one for the part of the canvas in view; a left
// press or drag centres the canvas on the point under the pointer. It never paints a
// node window (that would thrash their raster caches): it reads only each node
// window's face rectangle and a few flags, when refresh() takes a snapshot.
//
// Hosting: construct it with the canvas, which becomes its parent; the canvas shows and
// hides it, calls reposition() on every resize and when showing it, refresh() when
// showing it, schedule_refresh() when its content or selection changes, and connects its
// zoom_changed to canvas_view_changed(). Scroll-bar changes of the canvas are followed by
// the minimap itself. GUI thread only.

#include <QBrush>
#include <QColor>
#include <QPen>
#include <QPixmap>
#include <QRectF>
#include <QSize>
#include <QWidget>

#include <optional>
#include <vector>

#include "minimap/minimap_geometry.h"
#include "theme/theme_hooks.h"

class QGraphicsView;
class QTimer;

namespace pellisar {

class MinimapView : public QWidget, public ThemeHook, public PaletteHook {
    Q_OBJECT

public:
    // One visible node window as the snapshot saw it.
    struct NodeEntry {
        QRectF scene_rect;
        QColor fill;
        bool selected = false;
    };

    // A child of `canvas` (not owned), fixed size MINIMAP_W x MINIMAP_H, pointing-hand
    // cursor; mouse events never reach the canvas. Builds its palette, which takes the
    // first snapshot.
    explicit MinimapView(QGraphicsView* canvas);

    // Takes a new snapshot of the canvas's node windows, drops the cached node picture
    // and repaints. Cost: one pass over the scene's items.
    void refresh();
    // refresh() once control is back in the event loop, however often it is asked for
    // meanwhile; while hidden, not before the minimap is shown again. A thousand windows
    // opened one by one so cost one snapshot per turn, not a pass over every window each.
    void schedule_refresh();
    bool refresh_scheduled() const { return _refresh_due; }

    // Moves the minimap MINIMAP_MARGIN pixels in from the canvas's right and bottom
    // edges, never past its left or top edge.
    void reposition();

    // Repaints without a new snapshot: the viewport rectangle follows the canvas's pan
    // and zoom. The canvas connects its zoom_changed here; the level is not used.
    void canvas_view_changed(int zoom_level = 0);

    // Re-theme hooks: rebuild the pens and brushes from the live palette, then refresh.
    void _rebuild_palette() override;
    void _apply_theme() override { _rebuild_palette(); }

    // What the map shows at this moment (for its host and its tests).
    const std::vector<NodeEntry>& snapshot() const { return _snapshot; }
    std::optional<QRectF> bounds() const { return _bounds; }
    // The canvas's viewport mapped to the scene; empty when it cannot be mapped.
    QRectF view_scene_rect() const;
    // The scene-to-map mapping in force, or none when there is no region.
    std::optional<MinimapMapping> current_mapping() const;

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void take_snapshot();
    void centre_canvas_at(QPointF minimap_pos);
    bool node_picture_holds(const MinimapMapping& mapping) const;
    void draw_node_picture(const MinimapMapping& mapping);

    QGraphicsView* _canvas;
    QTimer* _refresh_timer;
    bool _refresh_due = false;  // a scheduled refresh not yet made
    std::vector<NodeEntry> _snapshot;
    std::optional<QRectF> _bounds;

    QPixmap _node_picture;  // null when dropped
    QRectF _picture_region;
    QSize _picture_size;
    qreal _picture_dpr = 0.0;

    QPen _frame_pen;
    QBrush _background;
    QPen _viewport_pen;
    QBrush _viewport_fill;
    QPen _node_pen;
    QPen _selected_node_pen;
    QColor _node_fill;
    QColor _busy_node_fill;
};

}  // namespace pellisar
