#pragma once
// What every knob widget shares: its value along a KnobTravel, the disc it paints, and the
// user's gestures on it: a vertical drag (absolute from the press point), a wheel turn, a
// double-click back to the construction default (clamped) and a typed entry. Gestures are
// the only source of `valueChanged`; each derived knob says how small a move counts as
// none and reacts to the end of a gesture (a readout to rewrite, ...). GUI thread only.

#include <QRectF>
#include <QString>
#include <QWidget>

#include <optional>

#include "knob/knob_travel.h"

class QPainter;

namespace pellisar {

class KnobControl : public QWidget {
    Q_OBJECT

public:
    double value() const { return _value; }
    double minimum() const { return _travel.minimum; }
    double maximum() const { return _travel.maximum; }

signals:
    void valueChanged(double value);

protected:
    enum class Gesture { drag, release, wheel, reset, typed };

    // Moves no larger than these are no change: `drag` for a drag, `step` for a wheel
    // turn, a reset and a typed value.
    struct Thresholds {
        double drag;
        double step;
    };

    // The knob starts at `initial` as given (not clamped); `default_val` is where a
    // double-click returns.
    KnobControl(KnobTravel travel, double initial, double default_val, const QString& unit,
                const QString& style_name, Thresholds thresholds, QWidget* parent);

    // Stores `value` and repaints when it moved by more than `threshold`; never emits.
    bool _store(double value, double threshold);
    // A typed entry: unless it is the text the knob shows now (`shown`), a readable entry
    // (parse_knob_entry with the knob's unit) is clamped and taken as a gesture.
    void _take_typed_text(const QString& typed, const QString& shown);
    // Paints the knob's style into `disc` for the current value.
    void _paint_disc(QPainter& painter, const QRectF& disc) const;

    // After every stored change, whatever its source.
    virtual void _value_stored() {}
    // After a gesture ran; `moved` tells whether it changed the value (and emitted).
    virtual void _gesture_done(Gesture /*gesture*/, bool /*moved*/) {}

    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

    KnobTravel _travel;
    double _value;
    double _default_val;
    QString _unit;
    QString _style_name;
    bool _is_bipolar;

private:
    // Stores a value a gesture reached and emits when it moved.
    bool _set_from_user(double value, Gesture gesture);

    Thresholds _thresholds;
    std::optional<double> _drag_start_y;
    double _drag_start_value = 0.0;
};

}  // namespace pellisar
