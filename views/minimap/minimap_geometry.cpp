/*
 * Computes the part of the scene the minimap shows and converts between scene and pixels; to_scene
 * inverts the position part of to_minimap, so a mapping serves both drawing and clicks.
 */
#include "minimap/minimap_geometry.h"

#include <algorithm>

#include "minimap/minimap_constants.h"

namespace pellisar {

std::optional<QRectF> minimap_region(const std::optional<QRectF>& bounds, const QRectF& view) {
    QRectF region = view;
    if (bounds) region = view.isEmpty() ? *bounds : bounds->united(view);
    if (region.isEmpty()) return std::nullopt;
    // Bounds of 1000 by 500 gain 80 on every side and become 1160 by 660.
    const double margin = std::max(region.width(), region.height()) * MINIMAP_CONTENT_MARGIN;
    return region.adjusted(-margin, -margin, margin, margin);
}

MinimapMapping MinimapMapping::fit(const QRectF& region, const QSizeF& widget) {
    MinimapMapping m;
    m.region = region;
    // The region must not be empty, as its sides are divisors. The smaller ratio keeps all of it
    // visible: 1160 by 660 in 150 by 100 gives 0.129, leaving about 7.3 px above and below.
    m.scale = std::min(widget.width() / region.width(), widget.height() / region.height());
    m.ox = (widget.width() - region.width() * m.scale) / 2.0;
    m.oy = (widget.height() - region.height() * m.scale) / 2.0;
    return m;
}

QRectF MinimapMapping::to_minimap(const QRectF& r) const {
    return QRectF((r.x() - region.x()) * scale + ox, (r.y() - region.y()) * scale + oy,
                  std::max(1.0, r.width() * scale), std::max(1.0, r.height() * scale));
}

std::optional<QPointF> MinimapMapping::to_scene(const QPointF& p) const {
    if (!(scale > 0.0)) return std::nullopt;
    return QPointF(region.x() + (p.x() - ox) / scale, region.y() + (p.y() - oy) / scale);
}

}  // namespace pellisar
