#pragma once
// Where node windows may stand: every window lies wholly on the canvas's scene, since the
// view cannot be scrolled past the scene's edges and a window beyond them could never be
// reached. Windows opened together cascade from one point; a cascade that would leave the
// canvas starts a new diagonal on it instead. GUI thread only.

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include "nodes_ui/node_constants.h"

namespace pellisar {

inline constexpr QSizeF DEFAULT_NODE_SIZE{NODE_DEFAULT_W, NODE_DEFAULT_H};

// The top-left corners at which a window of `window` lies wholly on the canvas (a single
// line or point when the window is as wide or as tall as the canvas).
QRectF placement_area(QSizeF window = DEFAULT_NODE_SIZE);

// Whether a window's top-left corner `at` lies on the canvas (its edges included).
bool lies_on_canvas(QPointF at);

// `at` moved the least way that puts a window of `window` wholly on the canvas; a
// coordinate that is not a number goes to the canvas's centre.
QPointF brought_onto_canvas(QPointF at, QSizeF window = DEFAULT_NODE_SIZE);

// The places of windows opened together at `origin`: NODE_DROP_CASCADE_PX apart right and
// down. When the next place would take a window past the canvas's right or bottom edge,
// a new diagonal starts on the origin's row one step right of the previous diagonal's
// start; once the starts reach the right edge they go left of the origin, and when those
// reach the left edge the cascade starts over at the origin. The origin itself is first
// brought onto the canvas.
class NodeCascade {
public:
    explicit NodeCascade(QPointF origin, QSizeF window = DEFAULT_NODE_SIZE);
    QPointF next();

private:
    bool fits(QPointF at) const;
    void start_next_diagonal();

    QRectF _area;
    QPointF _origin;
    int _diagonal = 0;  // its start's offset from the origin, in steps along the row
    QPointF _next;
};

}  // namespace pellisar
