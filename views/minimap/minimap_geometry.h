#pragma once
// How the minimap frames the scene: the region it shows (the node bounds and the view,
// with a margin) and the mapping between scene coordinates and minimap pixels. Pure
// geometry, no widgets.

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>

namespace pellisar {

// The region shown for the union of the node rectangles (`bounds`, none without nodes)
// and the view's scene rectangle (empty when it cannot be mapped), grown on every side by
// MINIMAP_CONTENT_MARGIN of its longer side; none when nothing non-empty is left.
std::optional<QRectF> minimap_region(const std::optional<QRectF>& bounds, const QRectF& view);

// A region fitted and centred in a widget of a given size.
struct MinimapMapping {
    QRectF region;
    double scale = 0.0;  // pixels per scene unit
    double ox = 0.0;     // offset that centres the region, pixels
    double oy = 0.0;

    // The region scaled to fit `widget` and centred in it.
    static MinimapMapping fit(const QRectF& region, const QSizeF& widget);

    // A scene rectangle in minimap pixels, never thinner than one pixel.
    QRectF to_minimap(const QRectF& scene_rect) const;
    // A minimap point in the scene; none when the scale is not positive.
    std::optional<QPointF> to_scene(const QPointF& minimap_pos) const;
};

}  // namespace pellisar
