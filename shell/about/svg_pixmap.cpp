/*
 * Checks that a path names a file, parses it with QSvgRenderer and either paints it into a square
 * pixmap or reports a status text. Each call parses afresh; nothing is cached.
 */
#include "about/svg_pixmap.h"

#include <QFileInfo>
#include <QPainter>
#include <QSvgRenderer>

#include <algorithm>
#include <cmath>

namespace pellisar {

namespace {

bool is_existing_file(const QString& path) {
    return !path.isEmpty() && QFileInfo(path).isFile();
}

}  // namespace

std::optional<QPixmap> render_svg_pixmap(const QString& path, int size, double dpr) {
    if (!is_existing_file(path)) return std::nullopt;
    QSvgRenderer renderer(path);
    if (!renderer.isValid()) return std::nullopt;

    // An infinite or NaN ratio counts as 1.0.
    const double ratio = std::isfinite(dpr) ? std::max(0.5, dpr) : 1.0;
    // With a ratio of 1.5, size 45 gives 67.5 and rounds to 68, while 43 gives 64.5 and rounds to
    // 64.
    const int px = std::max(1, static_cast<int>(std::nearbyint(std::max(0, size) * ratio)));
    QPixmap pixmap(px, px);
    pixmap.fill(Qt::transparent);
    {
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QSize native = renderer.defaultSize();
        if (native.width() > 0 && native.height() > 0) {
            // The tighter side decides: 200×100 in 64 pixels scales by 0.32 to 64×32, drawn 16
            // down.
            const double scale = std::min(px / static_cast<double>(native.width()),
                                          px / static_cast<double>(native.height()));
            const double w = native.width() * scale;
            const double h = native.height() * scale;
            renderer.render(&painter, QRectF((px - w) / 2.0, (px - h) / 2.0, w, h));
        } else {
            renderer.render(&painter, QRectF(0, 0, px, px));
        }
    }
    // Set after painting, so the coordinates above are device pixels.
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}

QString svg_status(const QString& path) {
    if (!is_existing_file(path)) return QString::fromLatin1(SVG_STATUS_MISSING);
    QSvgRenderer renderer(path);
    return QString::fromLatin1(renderer.isValid() ? SVG_STATUS_OK : SVG_STATUS_INVALID);
}

}  // namespace pellisar
