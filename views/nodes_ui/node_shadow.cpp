#include "nodes_ui/node_shadow.h"

#include <QGraphicsBlurEffect>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <utility>
#include <vector>

#include "app_constants/node_constants.h"

namespace pellisar {

namespace {

QPixmap body_shape(QSize size, QSizeF body, double radius) {
    QPixmap shape(size);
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
    QGraphicsScene scene;
    auto* item = new QGraphicsPixmapItem(source);
    auto* blur = new QGraphicsBlurEffect;
    blur->setBlurRadius(NODE_SHADOW_BLUR);
    blur->setBlurHints(QGraphicsBlurEffect::PerformanceHint);
    item->setGraphicsEffect(blur);
    scene.addItem(item);
    QPixmap out(source.size());
    out.fill(Qt::transparent);
    QPainter p(&out);
    const QRectF rect(QPointF(0, 0), QSizeF(source.size()));
    scene.render(&p, rect, rect);
    return out;
}

using ShadowKey = std::tuple<double, double, double, QRectF>;

void clear(QPixmap& pixmap, const QRectF& hidden) {
    if (hidden.isEmpty()) return;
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
    const QSize pixels(int(size.width()) + 2 * NODE_SHADOW_BLUR, int(size.height()) + 2 * NODE_SHADOW_BLUR);
    QPixmap made = blurred(body_shape(pixels, size, radius));
    clear(made, hidden);
    cache.insert(cache.begin(), {key, made});
    if (cache.size() > SHARED_SHADOWS_MAX) cache.pop_back();
    return made;
}

}  // namespace

const QPixmap& NodeShadow::pixmap(QSizeF size, double radius, QRectF hidden) {
    const ShadowKey key = std::make_tuple(size.width(), size.height(), radius, hidden);
    if (_key == key) return _pixmap;
    _pixmap = shared_shadow(key, size, radius, hidden);
    _key = key;
    return _pixmap;
}

void NodeShadow::drop() {
    _key.reset();
    _pixmap = QPixmap();
}

}  // namespace pellisar
