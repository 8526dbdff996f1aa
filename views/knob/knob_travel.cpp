/*
 * Turns drags and wheel turns into knob values. A gesture is added to the value's position along
 * the travel, mapped back to the range and passed through constrain, which clamps before it
 * rounds. Logarithmic knobs do this in cube-root space, so equal movements change the value less
 * near the minimum.
 */
#include "knob/knob_travel.h"

#include <algorithm>
#include <cmath>

#include "knob/knob_constants.h"

namespace pellisar {

namespace {

constexpr double BIPOLAR_TOLERANCE = 1e-9;

}  // namespace

double round_half_even(double value) { return std::nearbyint(value); }

bool is_bipolar_range(double minimum, double maximum) {
    if (!(minimum < 0.0 && maximum > 0.0)) return false;
    const double magnitude = -minimum;
    return std::abs(magnitude - maximum) <= BIPOLAR_TOLERANCE * std::max(magnitude, maximum);
}

double KnobTravel::constrain(double value) const {
    // The inner max keeps std::clamp's bounds in order; with a maximum below the minimum, every
    // value clamps to the minimum.
    const double clamped = std::clamp(value, minimum, std::max(minimum, maximum));
    return is_int ? round_half_even(clamped) : clamped;
}

double KnobTravel::linear_position(double value) const {
    if (maximum == minimum) return 0.0;
    return std::clamp((value - minimum) / span(), 0.0, 1.0);
}

double KnobTravel::normalised(double value) const {
    const double position = linear_position(value);
    return is_log ? std::cbrt(position) : position;
}

double KnobTravel::dragged(double start_value, double rise_px) const {
    const double delta = rise_px * KNOB_DRAG_SENSITIVITY;
    if (!is_log) return constrain(start_value + delta * span());
    // On 0..1000 a start of 125 sits at position 0.5; a delta of 0.1 gives 0.6, cubed to 216.
    const double position = std::clamp(std::cbrt(linear_position(start_value)) + delta, 0.0, 1.0);
    return constrain(minimum + span() * position * position * position);
}

double KnobTravel::wheeled(double value, double notches) const {
    const double delta = notches * KNOB_WHEEL_STEP;
    double moved;
    if (!is_log) {
        moved = constrain(value + delta * span());
    } else {
        const double position = std::clamp(std::cbrt(linear_position(value)) + delta, 0.0, 1.0);
        moved = constrain(minimum + span() * position * position * position);
    }
    // A move of 0.3 from 5 rounds back to 5, so one whole unit is taken instead; the outer
    // constrain holds it at the ends.
    if (is_int && notches != 0.0 && moved == constrain(value))
        moved = constrain(constrain(value) + (notches > 0.0 ? 1.0 : -1.0));
    return moved;
}

}  // namespace pellisar
