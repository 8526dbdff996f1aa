#pragma once
// The node window's soft drop shadow: a black rounded body shape blurred once per size
// into a cached pixmap, so painting only draws the pixmap. Windows of the same size share
// the blurred pixmap. A body too large for one pixmap (a window thousands of units wide
// would need gigabytes) is drawn in nine pieces of one small blurred shadow instead:
// corners as they are, edges and middle stretched from where the shadow is flat.

#include <QPixmap>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <cstdint>
#include <optional>
#include <tuple>

class QPainter;

namespace pellisar {

class NodeShadow {
public:
    // Pixels of the largest shadow kept whole (8 MB of image); larger ones are sliced.
    static constexpr int64_t WHOLE_MAX_PIXELS = int64_t(1) << 21;

    explicit NodeShadow(int64_t whole_max_pixels = WHOLE_MAX_PIXELS) : _whole_max_pixels(whole_max_pixels) {}

    // Draws the shadow of a body of `size` with corner `radius`, the shadow's pixmap
    // corner at `origin`. `hidden`, in the shadow's pixels, may be left out: the caller
    // paints it over opaquely. Allocates at most a whole pixmap within the cap, and
    // draws nothing rather than fail.
    void paint(QPainter& p, QPointF origin, QSizeF size, double radius, QRectF hidden = QRectF());

    // The whole shadow: (int width + 30) × (int height + 30) pixels, the body at (15, 15),
    // `hidden` left transparent (blending skips transparent pixels). Rebuilt only when
    // size, radius or `hidden` changed. A null pixmap above the cap or when the image
    // cannot be had.
    const QPixmap& pixmap(QSizeF size, double radius, QRectF hidden = QRectF());
    void drop();
    bool is_cached() const { return _key.has_value(); }
    // Whether a body of `size` is drawn in pieces.
    bool is_sliced(QSizeF size) const;

private:
    void paint_sliced(QPainter& p, QPointF origin, QSizeF size, double radius, const QRectF& hidden);

    int64_t _whole_max_pixels;
    std::optional<std::tuple<double, double, double, QRectF>> _key;
    QPixmap _pixmap;
};

}  // namespace pellisar
