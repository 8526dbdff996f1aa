#include "knob/toolbar_knob.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <utility>

namespace pellisar {

namespace {

constexpr double CHANGE_THRESHOLD = 1e-6;
constexpr int DISC_INSET = 4;  // the disc is this much narrower than the knob

}  // namespace

ToolbarKnob::ToolbarKnob(double min_val, double max_val, double default_val, bool is_log, bool is_int,
                         const QString& unit, int size, QWidget* parent, const QString& style_name)
    : QWidget(parent),
      _travel{min_val, max_val, is_log, is_int},
      _value(default_val),
      _default_val(default_val),
      _unit(unit),
      _style_name(style_name),
      _is_bipolar(is_bipolar_range(min_val, max_val)) {
    setFixedSize(size, size);
}

void ToolbarKnob::setValue(double value) {
    if (std::isfinite(value)) _store(_travel.constrain(value));
}

void ToolbarKnob::set_tooltip_text(TooltipText text_of_value) {
    _tooltip_text = std::move(text_of_value);
    if (_tooltip_text) setToolTip(_tooltip_text(_value));
}

bool ToolbarKnob::_store(double value) {
    if (std::abs(value - _value) <= CHANGE_THRESHOLD) return false;
    _value = value;
    if (_tooltip_text) setToolTip(_tooltip_text(_value));
    update();
    return true;
}

void ToolbarKnob::_set_from_user(double value) {
    if (_store(value)) emit valueChanged(_value);
}

void ToolbarKnob::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double side = std::min(width(), height()) - DISC_INSET;
    const QRectF disc((width() - side) / 2.0, (height() - side) / 2.0, side, side);
    const KnobFace face{_travel.normalised(_value), _is_bipolar, _value, _travel.minimum, _travel.maximum};
    paint_for_style(_style_name.toStdString(), painter, disc, face);
}

void ToolbarKnob::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    _drag_start_y = event->position().y();
    _drag_start_value = _value;
    event->accept();
}

void ToolbarKnob::mouseMoveEvent(QMouseEvent* event) {
    if (!_drag_start_y || !(event->buttons() & Qt::LeftButton)) return QWidget::mouseMoveEvent(event);
    _set_from_user(_travel.dragged(_drag_start_value, *_drag_start_y - event->position().y()));
    event->accept();
}

void ToolbarKnob::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    _drag_start_y.reset();
    event->accept();
}

// The default is clamped like every other value, so the knob never leaves its range.
void ToolbarKnob::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mouseDoubleClickEvent(event);
    _set_from_user(_travel.constrain(_default_val));
    event->accept();
}

void ToolbarKnob::wheelEvent(QWheelEvent* event) {
    const double notches = event->angleDelta().y() / 120.0;
    if (notches == 0.0) return event->ignore();
    _set_from_user(_travel.wheeled(_value, notches));
    event->accept();
}

}  // namespace pellisar
