/*
 * Turns a left double-click into an ordinary value change and leaves other buttons to QSlider.
 */
#include "toolbar/zoom_slider.h"

#include <QMouseEvent>

namespace pellisar {

namespace {

constexpr int UNSCALED_LEVEL = 0;

}  // namespace

ZoomSlider::ZoomSlider(Qt::Orientation orientation, QWidget* parent) : QSlider(orientation, parent) {}

void ZoomSlider::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QSlider::mouseDoubleClickEvent(event);
    // setValue clamps to the slider's range and emits valueChanged only if the value differs.
    setValue(UNSCALED_LEVEL);
    event->accept();
}

}  // namespace pellisar
