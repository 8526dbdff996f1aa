/*
 * Turns mouse, wheel and typed input into value changes. Each handler works out a target through
 * the KnobTravel and passes it to _set_from_user, which stores it with _store and emits
 * valueChanged only if the move exceeded the gesture's threshold. The handler then reports the
 * result to _gesture_done, so a derived knob reacts after the value is in place. Code that calls
 * _store directly changes the value without a signal.
 */
#include "knob/knob_control.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <cmath>

#include "knob/knob_entry.h"
#include "knob/knob_styles.h"

namespace pellisar {

namespace {

constexpr double WHEEL_NOTCH = 120.0;  // angle delta of one notch

}  // namespace

// _is_bipolar is derived from the range once here, so a derived class that changes _travel's
// limits has to work it out again, as KnobField::setRange does.
KnobControl::KnobControl(KnobTravel travel, double initial, double default_val, const QString& unit,
                         const QString& style_name, Thresholds thresholds, QWidget* parent)
    : QWidget(parent),
      _travel(travel),
      _value(initial),
      _default_val(default_val),
      _unit(unit),
      _style_name(style_name),
      _is_bipolar(is_bipolar_range(travel.minimum, travel.maximum)),
      _thresholds(thresholds) {}

bool KnobControl::_store(double value, double threshold) {
    // A NaN would fail this comparison and be stored, so input that is not finite has to be
    // stopped before this call, as setValue and parse_knob_entry do.
    if (std::abs(value - _value) <= threshold) return false;
    _value = value;
    _value_stored();
    update();
    return true;
}

bool KnobControl::_set_from_user(double value, Gesture gesture) {
    const double threshold = gesture == Gesture::drag ? _thresholds.drag : _thresholds.step;
    if (!_store(value, threshold)) return false;
    emit valueChanged(_value);
    return true;
}

void KnobControl::_take_typed_text(const QString& typed, const QString& shown) {
    bool moved = false;
    if (typed != shown) {
        if (const std::optional<double> number = parse_knob_entry(typed, _unit))
            moved = _set_from_user(_travel.constrain(*number), Gesture::typed);
    }
    // Runs for untouched and unreadable text too, so the derived knob can put its own text back.
    _gesture_done(Gesture::typed, moved);
}

void KnobControl::_paint_disc(QPainter& painter, const QRectF& disc) const {
    const KnobFace face{_travel.normalised(_value), _is_bipolar, _value, _travel.minimum, _travel.maximum};
    paint_for_style(_style_name.toStdString(), painter, disc, face);
}

void KnobControl::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    _drag_start_y = event->position().y();
    // Each move is computed from this value and not from the last one, so steps below the drag
    // threshold are not lost: they add up until the distance from the stored value exceeds it.
    _drag_start_value = _value;
    event->accept();
}

void KnobControl::mouseMoveEvent(QMouseEvent* event) {
    if (!_drag_start_y || !(event->buttons() & Qt::LeftButton)) return QWidget::mouseMoveEvent(event);
    // Widget y grows downward, so pulling up counts as positive: a press at y 100 moved to y 60 is
    // a rise of 40.
    const double rise = *_drag_start_y - event->position().y();
    _gesture_done(Gesture::drag, _set_from_user(_travel.dragged(_drag_start_value, rise), Gesture::drag));
    event->accept();
}

void KnobControl::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    _drag_start_y.reset();
    _gesture_done(Gesture::release, false);
    event->accept();
}

// The default is clamped like every other value, so the knob never leaves its range.
void KnobControl::mouseDoubleClickEvent(QMouseEvent* event) {
    // The second press of a double-click arrives here and not in mousePressEvent, and the first
    // release cleared the drag start, so moving with the button still down does not drag the value
    // off the default.
    if (event->button() != Qt::LeftButton) return QWidget::mouseDoubleClickEvent(event);
    _gesture_done(Gesture::reset, _set_from_user(_travel.constrain(_default_val), Gesture::reset));
    event->accept();
}

void KnobControl::wheelEvent(QWheelEvent* event) {
    // Fine-grained wheels send parts of a notch: a delta of 30 is 0.25 notches. A purely
    // horizontal turn gives 0 and is ignored, which leaves it to the parent widget.
    const double notches = event->angleDelta().y() / WHEEL_NOTCH;
    if (notches == 0.0) return event->ignore();
    _gesture_done(Gesture::wheel, _set_from_user(_travel.wheeled(_value, notches), Gesture::wheel));
    event->accept();
}

}  // namespace pellisar
