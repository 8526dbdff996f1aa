/*
 * Keeps window corners inside the area where the whole window fits on the canvas, and hands out
 * staggered places for windows opened together. The cascade brings its origin into that area once;
 * next() then tests a place just before giving it out and moves to another diagonal when it does
 * not fit. The next place and the signed diagonal number are its only changing state.
 */
#include "canvas/canvas_placement.h"

#include <algorithm>
#include <cmath>

#include "canvas/canvas_constants.h"

namespace pellisar {

namespace {

// Half a unit of slack, so a place on an edge that sums of steps reach inexactly counts.
constexpr double EDGE_SLACK = 0.5;

// std::clamp would hand a NaN back unchanged, since comparisons with it are false, so it is caught
// first.
double clamped(double value, double low, double high) {
    return std::isnan(value) ? CANVAS_CENTER : std::clamp(value, low, high);
}

}  // namespace

QRectF placement_area(QSizeF window) {
    const double room_x = std::max(0.0, CANVAS_SIZE - window.width());
    const double room_y = std::max(0.0, CANVAS_SIZE - window.height());
    return QRectF(0.0, 0.0, room_x, room_y);
}

bool lies_on_canvas(QPointF at) {
    return at.x() >= 0.0 && at.x() <= CANVAS_SIZE && at.y() >= 0.0 && at.y() <= CANVAS_SIZE;
}

QPointF brought_onto_canvas(QPointF at, QSizeF window) {
    const QRectF area = placement_area(window);
    return QPointF(clamped(at.x(), area.left(), area.right()), clamped(at.y(), area.top(), area.bottom()));
}

NodeCascade::NodeCascade(QPointF origin, QSizeF window)
    : _area(placement_area(window)), _origin(brought_onto_canvas(origin, window)), _next(_origin) {}

QPointF NodeCascade::next() {
    if (!fits(_next)) start_next_diagonal();
    const QPointF at = _next;
    _next += QPointF(NODE_DROP_CASCADE_PX, NODE_DROP_CASCADE_PX);
    return at;
}

// The top edge needs no check: places only move down from an origin already inside the area.
bool NodeCascade::fits(QPointF at) const {
    return at.x() >= _area.left() - EDGE_SLACK && at.x() <= _area.right() + EDGE_SLACK &&
           at.y() <= _area.bottom() + EDGE_SLACK;
}

void NodeCascade::start_next_diagonal() {
    _diagonal = _diagonal >= 0 ? _diagonal + 1 : _diagonal - 1;
    QPointF start = _origin + QPointF(NODE_DROP_CASCADE_PX * _diagonal, 0.0);
    // Starts run +1, +2 and so on to the right, then −1, −2 to the left, then back to 0.
    if (_diagonal > 0 && !fits(start)) {
        _diagonal = -1;
        start = _origin + QPointF(-NODE_DROP_CASCADE_PX, 0.0);
    }
    if (_diagonal < 0 && !fits(start)) {
        _diagonal = 0;
        start = _origin;
    }
    _next = start;
}

}  // namespace pellisar
