#pragma once
// Small text helpers for building the catalogue's labels, choices and tooltips.

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pellisar {

// A choice list from a table of labels.
std::vector<std::string> label_list(std::span<const std::string_view> labels);

// The lines joined by line breaks.
std::string tooltip_lines(std::initializer_list<std::string_view> lines);

// `value` with exactly `decimals` decimals and a point whatever the locale, with a
// plus sign before a positive value when `plus_sign`.
std::string fixed_decimals(double value, int decimals, bool plus_sign = false);

// "Range: {minimum} dB to {maximum} dB." with one decimal each; the maximum signed when
// `plus_on_maximum`.
std::string db_range_line(double minimum, double maximum, bool plus_on_maximum);

}  // namespace pellisar
