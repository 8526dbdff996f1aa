/*
 * Works out which node windows a repaint must draw, and where. The items are reduced to their
 * top-level items, highest first, and walked downwards while a region of opaque pixels grows; a
 * node window keeps only what lies outside that region. Rounding errs towards extra drawing, not
 * gaps: a window's reach grows outward and its opaque part shrinks inward.
 */
#include "canvas/covered_windows.h"

#include <QGraphicsItem>

#include <cmath>
#include <algorithm>
#include <unordered_set>

#include "nodes_ui/wave_node_item.h"

namespace pellisar {

namespace {

// The whole device pixels inside `rect`, one more pixel in from each side: antialiased
// edges and rounding never count as covered.
QRect pixels_inside(const QRectF& rect) {
    // From 10.2 to 50.7 this keeps pixels 12 to 48: ceil gives 11 and floor 50, then each side
    // gives up one more.
    const int left = int(std::ceil(rect.left())) + 1;
    const int top = int(std::ceil(rect.top())) + 1;
    const int right = int(std::floor(rect.right())) - 1;
    const int bottom = int(std::floor(rect.bottom())) - 1;
    if (right <= left || bottom <= top) return {};
    return QRect(left, top, right - left, bottom - top);
}

bool maps_rects_to_rects(const QTransform& t) { return t.type() <= QTransform::TxScale; }

// Where the window and its children paint, in device pixels, with the margin the view
// itself allows antialiased edges.
QRect device_reach(const QGraphicsItem& node, const QTransform& to_device) {
    const QRectF reach = node.boundingRect() | node.childrenBoundingRect();
    return to_device.mapRect(reach).toAlignedRect().adjusted(-2, -2, 2, 2);
}

QRegion opaque_device_region(const WaveNodeItem& node, const QTransform& to_device) {
    QRegion region;
    // A window that is see-through, has an effect or is turned is still drawn itself but hides
    // nothing below it.
    if (!maps_rects_to_rects(to_device) || node.effectiveOpacity() < 1.0 || node.graphicsEffect()) return region;
    for (const QRectF& rect : node.opaque_rects()) {
        const QRect inside = pixels_inside(to_device.mapRect(rect));
        if (!inside.isEmpty()) region += inside;
    }
    return region;
}

}  // namespace

std::vector<WindowToDraw> windows_to_draw(const std::vector<QGraphicsItem*>& ascending, const QRegion& painted,
                                          const QTransform& view) {
    std::vector<QGraphicsItem*> tops;  // highest first
    std::unordered_set<const QGraphicsItem*> seen;
    // The first meeting with a top-level item, through itself or a child, sets its place; later
    // ones are dropped.
    for (auto it = ascending.rbegin(); it != ascending.rend(); ++it) {
        QGraphicsItem* top = (*it)->topLevelItem();
        if (seen.insert(top).second) tops.push_back(top);
    }
    std::vector<WindowToDraw> drawn;
    QRegion covered;
    for (QGraphicsItem* top : tops) {
        const auto* node = qgraphicsitem_cast<const WaveNodeItem*>(top);
        if (!node) {
            drawn.push_back({top, std::nullopt});
            continue;
        }
        const QTransform to_device = node->deviceTransform(view);
        const QRegion shown = (painted & device_reach(*node, to_device)) - covered;
        // A window skipped here adds nothing to covered, since what it would paint is covered
        // already.
        if (shown.isEmpty()) continue;
        drawn.push_back({top, shown});
        covered += opaque_device_region(*node, to_device);
    }
    std::reverse(drawn.begin(), drawn.end());
    return drawn;
}

}  // namespace pellisar
