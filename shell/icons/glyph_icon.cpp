/*
 * Turns glyph names and palette entries into icons that are drawn as font text at whatever size is
 * asked for. The public functions resolve each name to a layer of text, colour, scale and offset;
 * icon_of then hands the layers to an engine owned by the QIcon. Pixmap requests and direct
 * painting share one drawing routine, and the greying for disabled mode is applied to a finished
 * pixmap. A glyph, tint name or font family that cannot be found ends in a null icon before an
 * engine is created.
 */
#include "icons/glyph_icon.h"

#include <QApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QStyleOption>

#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include "icons/icon_font.h"
#include "icons/icon_glyphs.h"

namespace pellisar {

namespace {

// Scale and offset are fractions of the icon's shorter side, so stacked layers keep their
// proportions at every size. The offset moves the layer's centre, with positive y pointing down.
struct GlyphLayer {
    QString text;  // the glyph's code point as text
    QColor color;
    double scale = 1.0;
    IconOffset offset{0.0, 0.0};
};

using Layers = std::vector<GlyphLayer>;

// Holds its colours as plain values, so a later palette change does not reach an icon already
// issued.
class GlyphIconEngine : public QIconEngine {
public:
    GlyphIconEngine(QString family, Layers normal, std::optional<Layers> active)
        : _family(std::move(family)), _normal(std::move(normal)), _active(std::move(active)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        // The active layers are used only when they were given; the other modes, and Active
        // without them, draw the normal layers. The on/off state makes no difference.
        paint_layers(*painter, QRectF(rect), mode == QIcon::Active && _active ? *_active : _normal);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return scaledPixmap(size, mode, state, 1.0);
    }

    // QIcon hands over the size in device pixels and fixes the ratio of the result.
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
        // The ratio is a divisor below, so a zero or negative scale is taken as 1.
        const qreal ratio = scale > 0.0 ? scale : 1.0;
        QPixmap pixmap(size);
        // An empty size gives a null pixmap, which a QPainter cannot paint on.
        if (pixmap.isNull()) return pixmap;
        pixmap.setDevicePixelRatio(ratio);
        // A new pixmap's contents are undefined until filled, and the glyphs cover only part of
        // it.
        pixmap.fill(Qt::transparent);
        {
            // The block ends the painter before the pixmap is passed to the style or returned.
            QPainter painter(&pixmap);
            // With the ratio set, the painter works in logical units: 32x32 device pixels at ratio
            // 2 are painted as a 16x16 rectangle.
            paint(&painter, QRect(QPoint(0, 0), (QSizeF(size) / ratio).toSize()), mode, state);
        }
        if (mode == QIcon::Disabled) return disabled_version(pixmap);
        return pixmap;
    }

    QIconEngine* clone() const override { return new GlyphIconEngine(*this); }

    QString key() const override { return QStringLiteral("pellisar.glyph"); }

private:
    GlyphIconEngine(const GlyphIconEngine&) = default;

    void paint_layers(QPainter& painter, const QRectF& rect, const Layers& layers) const {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        // The shorter side keeps the glyph square and inside the rectangle: 40x16 gives a side of
        // 16.
        const double side = std::min(rect.width(), rect.height());
        for (const GlyphLayer& layer : layers) {
            const double glyph_side = side * layer.scale;
            const int px = static_cast<int>(std::lround(glyph_side));
            // A font's pixel size must be above zero, so a layer that rounds to nothing is left
            // out: side 16 at scale 0.03 is 0.48, which rounds to 0.
            if (px < 1) continue;
            QFont font(_family);
            font.setPixelSize(px);
            font.setWeight(QFont::Black);  // the Solid face of the family
            font.setStyleStrategy(QFont::NoFontMerging);  // never draw a stand-in glyph
            painter.setFont(font);
            painter.setPen(layer.color);
            // With side 32, an offset of (0.25, 0.25) moves the centre 8 units right and down, and
            // a scale of 0.5 then puts a 16x16 box around it.
            const QPointF centre = rect.center() + QPointF(layer.offset.x * side, layer.offset.y * side);
            const QRectF box(centre.x() - glyph_side / 2.0, centre.y() - glyph_side / 2.0, glyph_side, glyph_side);
            painter.drawText(box, Qt::AlignCenter, layer.text);
        }
        painter.restore();
    }

    static QPixmap disabled_version(const QPixmap& pixmap) {
        // The style belongs to QApplication; under a plain QGuiApplication, or with no
        // application, the cast gives null and the pixmap is returned ungreyed.
        auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
        if (!app) return pixmap;
        QStyleOption option;
        option.palette = QApplication::palette();
        return QApplication::style()->generatedIconPixmap(QIcon::Disabled, pixmap, &option);
    }

    QString _family;
    Layers _normal;
    std::optional<Layers> _active;
};

// Reads the tint's colour at this moment; from here on the layer carries the colour and not the
// palette entry.
std::optional<GlyphLayer> layer_of(std::string_view glyph, ColorEntry tint, double scale = 1.0,
                                   IconOffset offset = {0.0, 0.0}) {
    const auto code = glyph_code_point(glyph);
    if (!code) return std::nullopt;
    const char32_t point = *code;
    return GlyphLayer{QString::fromUcs4(&point, 1), tint.color(), scale, offset};
}

QIcon icon_of(Layers normal, std::optional<Layers> active = std::nullopt) {
    const auto family = icon_font_family();
    if (!family) return {};
    // QIcon takes ownership of the engine and deletes it.
    return QIcon(new GlyphIconEngine(*family, std::move(normal), std::move(active)));
}

}  // namespace

QIcon glyph_icon(std::string_view glyph, ColorEntry tint) {
    auto layer = layer_of(glyph, tint);
    if (!layer) return {};
    return icon_of({*layer});
}

QIcon glyph_icon(std::string_view glyph, ColorEntry tint, ColorEntry active_tint) {
    auto layer = layer_of(glyph, tint);
    auto active = layer_of(glyph, active_tint);
    if (!layer || !active) return {};
    return icon_of({*layer}, Layers{*active});
}

QIcon glyph_icon(std::string_view glyph, std::string_view tint_name) {
    const auto tint = find_color_entry(tint_name);
    if (!tint) return {};
    return glyph_icon(glyph, *tint);
}

QIcon stacked_glyph_icon(std::string_view base_glyph, ColorEntry base_tint, std::string_view badge_glyph,
                         ColorEntry badge_tint, double badge_scale, IconOffset badge_offset) {
    auto base = layer_of(base_glyph, base_tint);
    auto badge = layer_of(badge_glyph, badge_tint, badge_scale, badge_offset);
    // One unresolved glyph drops the whole icon, so a base never appears without its badge.
    if (!base || !badge) return {};
    // Layers are painted in list order, so the badge has to come second to lie on top.
    return icon_of({*base, *badge});
}

}  // namespace pellisar
