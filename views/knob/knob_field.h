#pragma once
// A titled knob with an editable readout, offering the interface of a numeric spin box
// (range, suffix, decimals, value, valueChanged) so a form treats it like one.
// `valueChanged` follows the user only: a drag, a wheel turn over the knob, a typed
// value or a double-click reset, never setValue or setRange. GUI thread only.

#include <QElapsedTimer>
#include <QString>
#include <QWidget>

#include <optional>

#include "knob/knob_travel.h"

class QLabel;
class QLineEdit;

namespace pellisar {

class KnobField : public QWidget {
    Q_OBJECT

public:
    // The default becomes the value unchanged; forms call setValue right after. An absent
    // style name means DEFAULT_KNOB_STYLE.
    KnobField(const QString& name, double min_val, double max_val, double default_val, bool is_log = false,
              bool is_int = false, const QString& unit = {}, int decimals = 2, const QString& tooltip = {},
              QWidget* parent = nullptr, std::optional<QString> style_name = std::nullopt);

    double value() const { return _value; }
    // Clamps, rounds when whole-numbered, repaints when it moved by more than 1e-12 and
    // always rewrites the readout. Never emits. A value that is not finite is ignored.
    void setValue(double value);
    // A new range (a high end below the low one is raised to it); the value is re-applied
    // silently, so it is clamped without a signal.
    void setRange(double low, double high);
    void setSuffix(const QString& text);
    void setDecimals(int count);  // a negative count counts as 0
    void setSingleStep(double step);  // a knob has no stepper: accepted and ignored
    void setLogarithmic(bool flag);

    QString name() const { return _name; }
    QString suffix() const { return _unit; }
    double minimum() const { return _travel.minimum; }
    double maximum() const { return _travel.maximum; }
    int decimalPlaces() const { return _decimals; }
    bool isLogarithmic() const { return _travel.is_log; }
    bool isBipolar() const { return _is_bipolar; }

    // The title above the disc (forms change its text when a parameter is relabelled) and
    // the readout below it.
    QLabel* const title;
    QLineEdit* const line_edit;

signals:
    void valueChanged(double value);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void _build_layout(const QString& tooltip);
    void _connect_signals();
    void _take_typed_value();
    // Stores a value from a gesture; emits when it moved by more than `threshold`.
    bool _set_from_user(double value, double threshold);
    void _rewrite_readout();

    QString _name;
    KnobTravel _travel;
    double _value;
    double _default_val;
    QString _unit;
    int _decimals;
    QString _style_name;
    bool _is_bipolar;
    std::optional<double> _drag_start_y;
    double _drag_start_value = 0.0;
    QElapsedTimer _readout_throttle;
};

}  // namespace pellisar
