/*
 * Paints a small framed plot of a curve. set_curve stores the values and asks for a repaint;
 * paintEvent then draws the frame and guides, and the curve on top of them when there is one to
 * draw.
 */
#include "process_ui/curve_preview.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <algorithm>
#include <cmath>

#include "app_constants/palette.h"
#include "process_ui/process_card_constants.h"

namespace pellisar {

CurvePreview::CurvePreview(QWidget* parent) : QWidget(parent) { setFixedHeight(PROCESS_PREVIEW_H); }

void CurvePreview::set_curve(std::optional<std::vector<float>> curve) {
    _curve = std::move(curve);
    update();
}

void CurvePreview::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inwards centres the one pixel border on the pixel grid and keeps it inside the
    // widget.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(COLOR_BORDER_IDLE.color(), 1));
    painter.setBrush(COLOR_BG_DEEP.color());
    painter.drawRoundedRect(frame, 4, 4);

    QPen guide(COLOR_BORDER_IDLE.color(), 1, Qt::DashLine);
    painter.setPen(guide);
    painter.drawLine(QPointF(frame.left(), frame.center().y()), QPointF(frame.right(), frame.center().y()));
    painter.drawLine(QPointF(frame.center().x(), frame.top()), QPointF(frame.center().x(), frame.bottom()));

    // Two points are the minimum because the x step divides by n - 1.
    if (!_curve || _curve->size() < 2) return;
    const QRectF area = frame.adjusted(6, 6, -6, -6);
    const size_t n = _curve->size();
    QPainterPath path;
    for (size_t i = 0; i < n; ++i) {
        const double x = area.left() + static_cast<double>(i) * area.width() / static_cast<double>(n - 1);
        // Clamping would let a NaN through, so non-finite values are drawn as 0, even positive
        // infinity.
        const double value = std::isfinite((*_curve)[i]) ? static_cast<double>((*_curve)[i]) : 0.0;
        const double y = area.bottom() - std::clamp(value, 0.0, 1.0) * area.height();
        if (i == 0) {
            path.moveTo(x, y);
        } else {
            path.lineTo(x, y);
        }
    }
    // Without this the background brush set for the frame would fill the path.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(COLOR_AUDIO.color(), 2));
    painter.drawPath(path);
}

}  // namespace pellisar
