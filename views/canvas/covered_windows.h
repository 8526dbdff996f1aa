#pragma once
// Which node windows a repaint of the canvas can leave out: those that lie wholly under
// the opaque bodies of the windows above them, within the part of the viewport being
// painted. A pile of windows one unit apart shows each lower window as a thin strip at
// most, and none at all where a new window on top is painted: left out, a paint costs
// the windows that show, not every window in the pile. Pure geometry over the items as
// the view hands them out; GUI thread only.

#include <QRegion>
#include <QTransform>

#include <vector>

class QGraphicsItem;

namespace pellisar {

// One flag per item of `ascending` (the items a paint would draw, lowest first): false
// for the items of a node window whose painted part lies under opaque node windows
// above it. `painted` is the region being painted and `view` maps the scene to it.
// Windows under a rotated or sheared view are always drawn. Cost: one pass over the
// items and a region operation per node window.
std::vector<bool> items_left_to_draw(const std::vector<QGraphicsItem*>& ascending, const QRegion& painted,
                                     const QTransform& view);

}  // namespace pellisar
