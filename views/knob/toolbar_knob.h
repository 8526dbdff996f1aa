#pragma once
// A small untitled knob for plain layouts (the toolbar's master volume). Its range and
// curve are fixed at construction; its unit is kept and never drawn. `valueChanged`
// follows a drag, a wheel turn or a double-click reset only, never setValue; the host may have the
// knob word its tooltip from every value it takes, set or dragged. GUI thread only.

#include <QString>

#include <functional>

#include "knob/knob_constants.h"
#include "knob/knob_control.h"
#include "knob/knob_styles.h"

namespace pellisar {

class ToolbarKnob : public KnobControl {
    Q_OBJECT

public:
    using TooltipText = std::function<QString(double value)>;

    // A fixed square of `size` pixels; the default becomes the value.
    ToolbarKnob(double min_val, double max_val, double default_val, bool is_log = false, bool is_int = false,
                const QString& unit = {}, int size = KNOB_SIZE_TOOLBAR, QWidget* parent = nullptr,
                const QString& style_name = QString::fromLatin1(DEFAULT_KNOB_STYLE));

    // Clamps, rounds when whole-numbered, stores and repaints when it moved by more than
    // 1e-6. Never emits. A value that is not finite is ignored.
    void setValue(double value);

    QString unit() const { return _unit; }

    // The tooltip is rewritten from the value now and on every later change.
    void set_tooltip_text(TooltipText text_of_value);

protected:
    void paintEvent(QPaintEvent* event) override;
    void _value_stored() override;

private:
    TooltipText _tooltip_text;
};

}  // namespace pellisar
