#pragma once
// What a repaint of the canvas has to draw of each node window: nothing when it lies
// wholly under the opaque bodies of the windows above it within the part of the
// viewport being painted, else the part of it that shows. A pile of windows one unit
// apart shows each lower window as a thin strip at most, and a cascade each as an
// L-shaped strip: drawn only there, a paint costs about the pixels it paints, not every
// window's whole picture. Pure geometry over the items as the view hands them out; GUI
// thread only.

#include <QRegion>
#include <QTransform>

#include <optional>
#include <vector>

class QGraphicsItem;

namespace pellisar {

// One top-level item to draw, with its children, in stacking order.
struct WindowToDraw {
    QGraphicsItem* item = nullptr;
    // For a node window, the device pixels where it shows; for other items, none (they
    // are drawn wherever the paint reaches).
    std::optional<QRegion> shown;
};

// The top-level items of `ascending` (the items a paint would draw, lowest first) in
// stacking order, without the node windows whose painted part lies under opaque node
// windows above them. `painted` is the region being painted and `view` maps the scene
// to it. Windows under a rotated or sheared view cover nothing. Cost: one pass over the
// items and a few region operations per node window.
std::vector<WindowToDraw> windows_to_draw(const std::vector<QGraphicsItem*>& ascending, const QRegion& painted,
                                          const QTransform& view);

}  // namespace pellisar
