/*
 * Looks a name up and tests its type before converting, so a missing or wrongly typed entry gives
 * the fallback instead of throwing.
 */
#include "process_ui/declarations/process_values.h"

namespace pellisar {

std::string string_value(const ProcessValues& values, std::string_view name, std::string_view fallback) {
    const auto found = values.find(std::string(name));
    return found != values.end() && found->is_string() ? found->get<std::string>() : std::string(fallback);
}

// Whole and decimal numbers both count; a flag does not, and a non-finite number is passed on
// unchanged.
double number_value(const ProcessValues& values, std::string_view name, double fallback) {
    const auto found = values.find(std::string(name));
    return found != values.end() && found->is_number() ? found->get<double>() : fallback;
}

bool flag_value(const ProcessValues& values, std::string_view name, bool fallback) {
    const auto found = values.find(std::string(name));
    return found != values.end() && found->is_boolean() ? found->get<bool>() : fallback;
}

}  // namespace pellisar
