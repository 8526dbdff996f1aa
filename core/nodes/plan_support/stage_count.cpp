/*
 * Reads a stage count given as a number or as text and brings it to a whole number within the
 * bounds. Text is parsed here because value_number refuses strings; everything else, absence
 * included, goes through value_number, and both paths end in clamp_stages.
 */
#include "nodes/plan_support/stage_count.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "common/core_constants.h"
#include "nodes/plan_support/plan_values.h"

namespace pellisar {
namespace {

// Clamping happens while the value is still a double, since casting something like 1e300 to int
// would be undefined. Rounding goes half to even: 2.5 becomes 2 and 3.5 becomes 4 before the
// clamp.
int clamp_stages(double count) {
    const double whole = std::nearbyint(count);
    return static_cast<int>(std::clamp(whole, double{BRACKET_POLES_MIN}, double{BRACKET_POLES_MAX}));
}

double number_from_text(const std::string& text, std::string_view key, std::string_view label) {
    size_t used = 0;
    double number = 0.0;
    try {
        number = std::stod(text, &used);
    } catch (const std::exception&) {
        // Both stod failures, no number and out of range, end up as "nothing used" and share the
        // refusal below.
        used = 0;
    }
    // stod stops at the first character it cannot use, so the rest must be blank: "2 " passes,
    // "2x" does not. It also accepts "inf" and "nan", hence the finite test.
    const bool trailing_blank = text.find_first_not_of(" \t", used) == std::string::npos;
    if (used == 0 || !trailing_blank || !std::isfinite(number))
        throw std::invalid_argument(std::string(label) + ": \"" + std::string(key) + "\" must be a number");
    return number;
}

}  // namespace

int stage_count_value(const ProcessValues& values, std::string_view key, int fallback, std::string_view label) {
    if (values.is_object()) {
        const auto it = values.find(std::string(key));
        if (it != values.end() && it->is_string())
            return clamp_stages(number_from_text(it->get<std::string>(), key, label));
    }
    return clamp_stages(value_number(values, key, fallback, label));
}

}  // namespace pellisar
