#include "nodes_ui/node_shadow.h"

#include <QGraphicsBlurEffect>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "nodes_ui/node_constants.h"

namespace pellisar {

namespace {

QPixmap body_shape(QSize size, QSizeF body, double radius) {
    QPixmap shape(size);
    if (shape.isNull()) return shape;
    shape.fill(Qt::transparent);
    QPainter p(&shape);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(QPointF(NODE_SHADOW_BLUR, NODE_SHADOW_BLUR), body), radius, radius);
    p.fillPath(path, QColor(0, 0, 0, NODE_SHADOW_ALPHA));
    return shape;
}

// Qt's blur effect only runs inside a scene, so the shape is rendered through one.
QPixmap blurred(const QPixmap& source) {
    if (source.isNull()) return source;
    QGraphicsScene scene;
    auto* item = new QGraphicsPixmapItem(source);
    auto* blur = new QGraphicsBlurEffect;
    blur->setBlurRadius(NODE_SHADOW_BLUR);
    blur->setBlurHints(QGraphicsBlurEffect::PerformanceHint);
    item->setGraphicsEffect(blur);
    scene.addItem(item);
    QPixmap out(source.size());
    if (out.isNull()) return out;
    out.fill(Qt::transparent);
    QPainter p(&out);
    const QRectF rect(QPointF(0, 0), QSizeF(source.size()));
    scene.render(&p, rect, rect);
    return out;
}

using ShadowKey = std::tuple<double, double, double, QRectF>;

QSize whole_pixels(QSizeF size) {
    return QSize(int(size.width()) + 2 * NODE_SHADOW_BLUR, int(size.height()) + 2 * NODE_SHADOW_BLUR);
}

void clear(QPixmap& pixmap, const QRectF& hidden) {
    if (hidden.isEmpty() || pixmap.isNull()) return;
    QPainter p(&pixmap);
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    p.fillRect(hidden.toAlignedRect(), Qt::transparent);
}

// Windows of one size share one blurred shadow: many nodes opened at once (a project, a
// multi-file open) blur once per size instead of once per window in one paint pass.
// Most recently used first; the pixmaps are implicitly shared copies. GUI thread only.
constexpr std::size_t SHARED_SHADOWS_MAX = 8;

QPixmap shared_shadow(const ShadowKey& key, QSizeF size, double radius, const QRectF& hidden) {
    static std::vector<std::pair<ShadowKey, QPixmap>> cache;
    const auto found = std::find_if(cache.begin(), cache.end(), [&](const auto& entry) { return entry.first == key; });
    if (found != cache.end()) {
        std::rotate(cache.begin(), found, found + 1);
        return cache.front().second;
    }
    QPixmap made = blurred(body_shape(whole_pixels(size), size, radius));
    if (made.isNull()) return made;
    clear(made, hidden);
    cache.insert(cache.begin(), {key, made});
    if (cache.size() > SHARED_SHADOWS_MAX) cache.pop_back();
    return made;
}

// Past this distance from a corner, inside the body's outline, the blurred shadow no
// longer changes along an edge (the blur's reach is well within it).
int corner_reach(double radius) { return NODE_SHADOW_BLUR + int(std::ceil(radius)) + 4 * NODE_SHADOW_BLUR; }

// The flat strip between two corners of the small shadow, stretched along each edge.
constexpr int SLICE_STRIP = 8;

}  // namespace

bool NodeShadow::is_sliced(QSizeF size) const {
    const QSize pixels = whole_pixels(size);
    return int64_t(pixels.width()) * int64_t(pixels.height()) > _whole_max_pixels;
}

const QPixmap& NodeShadow::pixmap(QSizeF size, double radius, QRectF hidden) {
    const ShadowKey key = std::make_tuple(size.width(), size.height(), radius, hidden);
    if (_key == key) return _pixmap;
    _pixmap = is_sliced(size) ? QPixmap() : shared_shadow(key, size, radius, hidden);
    _key = key;
    return _pixmap;
}

void NodeShadow::paint(QPainter& p, QPointF origin, QSizeF size, double radius, QRectF hidden) {
    if (!is_sliced(size)) {
        const QPixmap& whole = pixmap(size, radius, hidden);
        if (!whole.isNull()) {
            p.drawPixmap(origin, whole);
            return;
        }
    }
    paint_sliced(p, origin, size, radius, hidden);
}

void NodeShadow::paint_sliced(QPainter& p, QPointF origin, QSizeF size, double radius, const QRectF& hidden) {
    const int c = corner_reach(radius);
    const QSize target = whole_pixels(size);
    if (target.width() < 2 * c + SLICE_STRIP || target.height() < 2 * c + SLICE_STRIP) return;
    const int body = 2 * (c - NODE_SHADOW_BLUR) + SLICE_STRIP;
    const QSizeF small_body(body, body);
    const QPixmap small = shared_shadow(std::make_tuple(double(body), double(body), radius, QRectF()), small_body,
                                        radius, QRectF());
    if (small.isNull()) return;
    const int s = small.width();
    const int w = target.width();
    const int h = target.height();
    const int mid_w = w - 2 * c;
    const int mid_h = h - 2 * c;
    struct Piece {
        QRect to;
        QRect from;
    };
    const Piece pieces[] = {
        {{0, 0, c, c}, {0, 0, c, c}},
        {{w - c, 0, c, c}, {s - c, 0, c, c}},
        {{0, h - c, c, c}, {0, s - c, c, c}},
        {{w - c, h - c, c, c}, {s - c, s - c, c, c}},
        {{c, 0, mid_w, c}, {c, 0, SLICE_STRIP, c}},
        {{c, h - c, mid_w, c}, {c, s - c, SLICE_STRIP, c}},
        {{0, c, c, mid_h}, {0, c, c, SLICE_STRIP}},
        {{w - c, c, c, mid_h}, {s - c, c, c, SLICE_STRIP}},
    };
    p.save();
    p.translate(origin);
    // The pieces' edges are placed on whole device pixels, shared by the neighbours on
    // either side, so no seam and no overlap shows at any zoom.
    const QTransform t = p.worldTransform();
    const bool aligned = t.type() <= QTransform::TxScale;
    if (aligned) p.resetTransform();
    const auto place = [&](const QRect& r) {
        if (!aligned) return QRectF(r);
        const QPointF a = t.map(QPointF(r.topLeft()));
        const QPointF b = t.map(QPointF(r.left() + r.width(), r.top() + r.height()));
        return QRectF(QPointF(std::round(a.x()), std::round(a.y())), QPointF(std::round(b.x()), std::round(b.y())));
    };
    for (const Piece& piece : pieces) p.drawPixmap(place(piece.to), small, QRectF(piece.from));
    const QRect middle(c, c, mid_w, mid_h);
    if (!hidden.contains(QRectF(middle)))
        p.drawPixmap(place(middle), small, QRectF(c, c, SLICE_STRIP, SLICE_STRIP));
    p.restore();
}

void NodeShadow::drop() {
    _key.reset();
    _pixmap = QPixmap();
}

}  // namespace pellisar
