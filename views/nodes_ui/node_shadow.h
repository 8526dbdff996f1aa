#pragma once
// The node window's soft drop shadow: a black rounded body shape blurred once per size
// into a cached pixmap, so painting only draws the pixmap. Windows of the same size share
// the blurred pixmap.

#include <QPixmap>
#include <QRectF>
#include <QSizeF>

#include <optional>
#include <tuple>

namespace pellisar {

class NodeShadow {
public:
    // The shadow of a body of `size` with corner `radius`: (int width + 30) × (int height
    // + 30) pixels, the body at (15, 15). `hidden`, in the pixmap's pixels, is left
    // transparent: the caller always paints it over opaquely, and blending skips
    // transparent pixels. Rebuilt only when size, radius or `hidden` changed.
    const QPixmap& pixmap(QSizeF size, double radius, QRectF hidden = QRectF());
    void drop();
    bool is_cached() const { return _key.has_value(); }

private:
    std::optional<std::tuple<double, double, double, QRectF>> _key;
    QPixmap _pixmap;
};

}  // namespace pellisar
