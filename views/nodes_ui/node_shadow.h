#pragma once
// The node window's soft drop shadow: a black rounded body shape blurred once per size
// into a cached pixmap, so painting only draws the pixmap. Windows of the same size share
// the blurred pixmap.

#include <QPixmap>
#include <QSizeF>

#include <optional>
#include <tuple>

namespace pellisar {

class NodeShadow {
public:
    // The shadow of a body of `size` with corner `radius`: (int width + 30) × (int height
    // + 30) pixels, the body at (15, 15). Rebuilt only when size or radius changed.
    const QPixmap& pixmap(QSizeF size, double radius);
    void drop();
    bool is_cached() const { return _key.has_value(); }

private:
    std::optional<std::tuple<double, double, double>> _key;
    QPixmap _pixmap;
};

}  // namespace pellisar
