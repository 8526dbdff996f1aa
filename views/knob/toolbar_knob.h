#pragma once
// A small untitled knob for plain layouts (the toolbar's master volume). Its range and
// curve are fixed at construction; its unit is kept and never drawn. `valueChanged`
// follows a drag, a wheel turn or a double-click reset only, never setValue; the host may have the
// knob word its tooltip from every value it takes, set or dragged. GUI thread only.

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

#include "app_constants/knob_constants.h"
#include "knob/knob_styles.h"
#include "knob/knob_travel.h"

namespace pellisar {

class ToolbarKnob : public QWidget {
    Q_OBJECT

public:
    using TooltipText = std::function<QString(double value)>;

    // A fixed square of `size` pixels; the default becomes the value.
    ToolbarKnob(double min_val, double max_val, double default_val, bool is_log = false, bool is_int = false,
                const QString& unit = {}, int size = KNOB_SIZE_TOOLBAR, QWidget* parent = nullptr,
                const QString& style_name = QString::fromLatin1(DEFAULT_KNOB_STYLE));

    double value() const { return _value; }
    // Clamps, rounds when whole-numbered, stores and repaints when it moved by more than
    // 1e-6. Never emits. A value that is not finite is ignored.
    void setValue(double value);

    double minimum() const { return _travel.minimum; }
    double maximum() const { return _travel.maximum; }
    QString unit() const { return _unit; }

    // The tooltip is rewritten from the value now and on every later change.
    void set_tooltip_text(TooltipText text_of_value);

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
    bool _store(double value);  // true when the value moved by more than the threshold
    void _set_from_user(double value);

    KnobTravel _travel;
    double _value;
    double _default_val;
    QString _unit;
    QString _style_name;
    bool _is_bipolar;
    std::optional<double> _drag_start_y;
    double _drag_start_value = 0.0;
    TooltipText _tooltip_text;
};

}  // namespace pellisar
