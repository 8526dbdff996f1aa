/*
 * Adds a fixed square size, a setter, a tooltip and disc painting to the base control. setValue
 * constrains a value before handing it to _store, and _value_stored words the tooltip from the
 * stored value.
 */
#include "knob/toolbar_knob.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <utility>

namespace pellisar {

namespace {

constexpr double CHANGE_THRESHOLD = 1e-6;  // every gesture and setValue
constexpr int DISC_INSET = 4;  // the disc is this much narrower than the knob

}  // namespace

ToolbarKnob::ToolbarKnob(double min_val, double max_val, double default_val, bool is_log, bool is_int,
                         const QString& unit, int size, QWidget* parent, const QString& style_name)
    : KnobControl(KnobTravel{min_val, max_val, is_log, is_int}, default_val, default_val, unit, style_name,
                  Thresholds{CHANGE_THRESHOLD, CHANGE_THRESHOLD}, parent) {
    setFixedSize(size, size);
}

void ToolbarKnob::setValue(double value) {
    // NaN would pass through the clamp unchanged, so it has to be stopped here.
    if (std::isfinite(value)) _store(_travel.constrain(value), CHANGE_THRESHOLD);
}

void ToolbarKnob::set_tooltip_text(TooltipText text_of_value) {
    _tooltip_text = std::move(text_of_value);
    // Called directly so the tooltip is worded at once, without waiting for a change; an empty
    // function leaves the current tooltip as it is.
    _value_stored();
}

void ToolbarKnob::_value_stored() {
    if (_tooltip_text) setToolTip(_tooltip_text(_value));
}

void ToolbarKnob::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A 40 px knob gets a 36 px disc, 2 px clear on each side.
    const double side = std::min(width(), height()) - DISC_INSET;
    _paint_disc(painter, QRectF((width() - side) / 2.0, (height() - side) / 2.0, side, side));
}

}  // namespace pellisar
