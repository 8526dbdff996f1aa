#pragma once
// The arithmetic shared by every knob: range, curve and whole-number rounding, the
// normalised position the painters take, and the value a vertical drag reaches.

namespace pellisar {

// Whole-number rounding of the knobs: to the nearest, exact halves to the even neighbour.
double round_half_even(double value);

// A range is bipolar when it straddles 0 symmetrically: min < 0 < max and |min| equals
// max within a relative tolerance of 1e-9 (-24..24 is, -24..12 is not).
bool is_bipolar_range(double minimum, double maximum);

struct KnobTravel {
    double minimum = 0.0;
    double maximum = 1.0;
    bool is_log = false;
    bool is_int = false;

    double span() const { return maximum - minimum; }

    // Clamped to the range, then rounded when whole-numbered.
    double constrain(double value) const;

    // Position 0..1 of `value` along the knob's travel: linear, or on a logarithmic knob
    // the cube root of the linear position (half travel at minimum + span / 8); 0 when
    // the range is empty.
    double normalised(double value) const;

    // The value a drag reaches `rise_px` pixels above its press point, starting from
    // `start_value`; absolute, so a rise of 0 gives back the start value (constrained).
    double dragged(double start_value, double rise_px) const;

    // The value `notches` wheel notches (positive turns up, fractions for fine-grained
    // wheels) move `value` to along the knob's travel; a whole-number knob moves at
    // least one unit for a non-zero turn.
    double wheeled(double value, double notches) const;

private:
    double linear_position(double value) const;
};

}  // namespace pellisar
