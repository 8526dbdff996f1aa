/*
 * A label that paints its text in a font reduced until it fits the width, then elides what is
 * still too long. The font is worked out again on each paint, so a new text, style sheet or size
 * needs no cached state refreshed.
 */
#include "knob/knob_title.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>

namespace pellisar {

KnobTitle::KnobTitle(const QString& text, QWidget* parent) : QLabel(text, parent) {}

int KnobTitle::room() const { return std::max(0, contentsRect().width() - 2 * KNOB_TITLE_SIDE_PX); }

QFont KnobTitle::fitted_font() const {
    QFont fitted = font();
    const QString shown = text();
    const auto fits = [&](const QFont& f) { return QFontMetricsF(f).horizontalAdvance(shown) <= room(); };
    if (fits(fitted)) return fitted;
    // The style sheet gives the title a pixel size; a point size is taken in steps of one too.
    const bool in_pixels = fitted.pixelSize() > 0;
    // A fractional point size is cut to a whole number before the first step down: 9.5 starts from
    // 9, so the first size tried is 8.
    int size = in_pixels ? fitted.pixelSize() : static_cast<int>(fitted.pointSizeF());
    // Stops at KNOB_TITLE_MIN_PX even if the text is still too wide, and a font already at or
    // below that size is returned unchanged; the elision in paintEvent covers both cases.
    while (size > KNOB_TITLE_MIN_PX && !fits(fitted)) {
        --size;
        if (in_pixels) {
            fitted.setPixelSize(size);
        } else {
            fitted.setPointSizeF(size);
        }
    }
    return fitted;
}

void KnobTitle::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QFont font = fitted_font();
    painter.setFont(font);
    painter.setPen(palette().color(foregroundRole()));
    const QRect box = contentsRect().adjusted(KNOB_TITLE_SIDE_PX, 0, -KNOB_TITLE_SIDE_PX, 0);
    painter.drawText(box, alignment(), QFontMetrics(font).elidedText(text(), Qt::ElideRight, box.width()));
}

}  // namespace pellisar
