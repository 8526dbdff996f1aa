#include "nodes_ui/node_shadow.h"

#include <QGraphicsBlurEffect>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QPainter>
#include <QPainterPath>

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

}  // namespace

const QPixmap& NodeShadow::pixmap(QSizeF size, double radius) {
    const auto key = std::make_tuple(size.width(), size.height(), radius);
    if (_key == key) return _pixmap;
    const QSize pixels(int(size.width()) + 2 * NODE_SHADOW_BLUR, int(size.height()) + 2 * NODE_SHADOW_BLUR);
    _pixmap = blurred(body_shape(pixels, size, radius));
    _key = key;
    return _pixmap;
}

void NodeShadow::drop() {
    _key.reset();
    _pixmap = QPixmap();
}

}  // namespace pellisar
