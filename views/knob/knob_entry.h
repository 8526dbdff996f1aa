#pragma once
// The knob field's readout: the text it shows for a value and the number a typed entry
// stands for.

#include <QString>

#include <optional>

namespace pellisar {

// A whole-number knob shows the value as a whole number, any other in fixed-point with
// `decimals` digits; a non-empty unit follows unchanged. A value that shows as zero never
// carries a minus sign.
QString knob_readout_text(double value, bool is_int, int decimals, const QString& unit);

// The number a typed entry means, or nothing when it is unreadable. Accepted: optional
// surrounding spaces, an optional sign, digits with at most one decimal point ("." or
// ","), then optionally the knob's unit, exactly as shown or without its leading spaces
// ("20 ms", "20ms", "8:1"). Anything else (a stray letter, an exponent, a second point, a
// digit group separator, another unit) is refused rather than guessed at.
std::optional<double> parse_knob_entry(const QString& text, const QString& unit);

}  // namespace pellisar
