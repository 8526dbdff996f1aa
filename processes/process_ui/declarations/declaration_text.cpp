/*
 * Turns label tables, tooltip lines and numbers into the strings that declarations show.
 */
#include "process_ui/declarations/declaration_text.h"

#include <array>
#include <charconv>

namespace pellisar {

std::vector<std::string> label_list(std::span<const std::string_view> labels) {
    return {labels.begin(), labels.end()};
}

std::string tooltip_lines(std::initializer_list<std::string_view> lines) {
    std::string out;
    for (const std::string_view line : lines) {
        // The break depends on text already written, so empty lines at the start leave no blank
        // line.
        if (!out.empty()) out += '\n';
        out += line;
    }
    return out;
}

std::string fixed_decimals(double value, int decimals, bool plus_sign) {
    std::array<char, 64> buffer{};
    const auto [end, error] =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, decimals);
    // A number too long for the 64 characters leaves the digits empty.
    std::string text = error == std::errc() ? std::string(buffer.data(), end) : std::string();
    // Tests the value before rounding, so 0.04 with one decimal becomes "+0.0".
    if (plus_sign && value > 0) text.insert(text.begin(), '+');
    return text;
}

std::string db_range_line(double minimum, double maximum, bool plus_on_maximum) {
    return "Range: " + fixed_decimals(minimum, 1) + " dB to " + fixed_decimals(maximum, 1, plus_on_maximum) + " dB.";
}

}  // namespace pellisar
