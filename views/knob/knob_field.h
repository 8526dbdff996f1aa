#pragma once
// A titled knob with an editable readout, offering the interface of a numeric spin box
// (range, suffix, decimals, value, valueChanged) so a form treats it like one.
// `valueChanged` follows the user only: a drag, a wheel turn over the knob, a typed
// value or a double-click reset, never setValue or setRange. GUI thread only.

#include <QElapsedTimer>
#include <QString>

#include <optional>

#include "knob/knob_control.h"

class QLabel;
class QLineEdit;

namespace pellisar {

class KnobField : public KnobControl {
    Q_OBJECT

public:
    // The default becomes the value unchanged; forms call setValue right after. An absent
    // style name means DEFAULT_KNOB_STYLE.
    KnobField(const QString& name, double min_val, double max_val, double default_val, bool is_log = false,
              bool is_int = false, const QString& unit = {}, int decimals = 2, const QString& tooltip = {},
              QWidget* parent = nullptr, std::optional<QString> style_name = std::nullopt);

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
    int decimalPlaces() const { return _decimals; }
    bool isLogarithmic() const { return _travel.is_log; }
    bool isBipolar() const { return _is_bipolar; }

    // The title above the disc (forms change its text when a parameter is relabelled) and
    // the readout below it.
    QLabel* const title;
    QLineEdit* const line_edit;

protected:
    void paintEvent(QPaintEvent* event) override;
    // The readout follows every gesture; during a drag at most every KNOB_TEXT_THROTTLE_MS.
    void _gesture_done(Gesture gesture, bool moved) override;

private:
    void _build_layout(const QString& tooltip);
    void _connect_signals();
    void _take_typed_value();
    QString _readout_text() const;
    void _rewrite_readout();

    QString _name;
    int _decimals;
    QElapsedTimer _readout_throttle;
};

}  // namespace pellisar
