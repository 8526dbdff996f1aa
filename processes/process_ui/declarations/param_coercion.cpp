/*
 * Fits a stored value of uncertain type to a parameter's declaration, so that the result has the
 * right kind and lies in the declared range or list. The entry point picks a routine by kind; the
 * numeric ones first read booleans, numbers or text into an optional number, then clamp it.
 * Whatever cannot be read becomes the declared default, while a readable number outside the range
 * moves to the nearer limit.
 */
#include "process_ui/declarations/param_coercion.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace pellisar {
namespace {

// Returns a view into the caller's text, which must outlive it; text of blanks alone gives an
// empty view.
std::string_view trimmed(std::string_view text) {
    constexpr std::string_view blanks = " \t\n\r\f\v";
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// A leading '+' is dropped (from_chars takes only '-'); "+-1" stays refused.
std::string_view without_plus(std::string_view text) {
    if (text.size() > 1 && text[0] == '+' && text[1] != '-' && text[1] != '+') return text.substr(1);
    return text;
}

// For a decimal text too large or too small for a double: its signed infinity or
// signed zero, judged from the power of ten of its first significant digit.
double out_of_range_value(std::string_view text) {
    // The sign is kept apart from the magnitude, so "-1e-400" ends as negative zero.
    const bool negative = !text.empty() && text[0] == '-';
    size_t at = (!text.empty() && (text[0] == '-' || text[0] == '+')) ? 1 : 0;
    int64_t whole_digits = 0;
    bool significant = false;
    for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at) {
        significant = significant || text[at] != '0';
        if (significant) ++whole_digits;
    }
    int64_t leading_fraction_zeros = 0;
    if (at < text.size() && text[at] == '.') {
        for (++at; at < text.size() && text[at] == '0'; ++at) ++leading_fraction_zeros;
        while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) ++at;
    }
    int64_t exponent = 0;
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        std::string_view digits = without_plus(text.substr(at + 1));
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), exponent);
        // Far beyond any double either way, and small enough that the sums below cannot overflow.
        constexpr int64_t limit = 1000000000;
        // from_chars leaves the exponent untouched when it overflows, so its direction is taken
        // from the sign.
        if (error == std::errc::result_out_of_range) exponent = (!digits.empty() && digits[0] == '-') ? -limit : limit;
        exponent = std::clamp(exponent, -limit, limit);
    }
    // "1e400" has one whole digit, giving 0 + 400 = 400 and infinity. "0.001e-400" has none and
    // two zeros after the point, giving -400 - 2 - 1 = -403 and zero.
    const int64_t power = whole_digits > 0 ? whole_digits - 1 + exponent : exponent - leading_fraction_zeros - 1;
    const double magnitude = power > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    return negative ? -magnitude : magnitude;
}

// The whole text read as a decimal number (blanks around it allowed), as a decimal
// reader of any language would: "1e3", ".5", "nan" and "inf" included.
std::optional<double> parse_decimal(std::string_view raw) {
    const std::string_view text = without_plus(trimmed(raw));
    if (text.empty()) return std::nullopt;
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // This comes before the range check so that "1e999x" is refused as text instead of being read
    // as infinity.
    if (end != text.data() + text.size()) return std::nullopt;
    if (error == std::errc::result_out_of_range) return out_of_range_value(text);
    if (error != std::errc()) return std::nullopt;
    return value;
}

std::optional<int64_t> parse_whole(std::string_view raw) {
    const std::string_view text = without_plus(trimmed(raw));
    if (text.empty()) return std::nullopt;
    int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<double> as_decimal(const ProcessValues& stored) {
    if (stored.is_boolean()) return stored.get<bool>() ? 1.0 : 0.0;
    if (stored.is_number()) return stored.get<double>();
    if (stored.is_string()) return parse_decimal(stored.get_ref<const std::string&>());
    return std::nullopt;
}

std::optional<int64_t> as_whole(const ProcessValues& stored) {
    if (stored.is_boolean()) return stored.get<bool>() ? 1 : 0;
    // Unsigned numbers also count as integers in the JSON library, so they are tested first; above
    // the int64_t maximum they would otherwise wrap to negative.
    if (stored.is_number_unsigned()) {
        const uint64_t value = stored.get<uint64_t>();
        if (value > uint64_t(std::numeric_limits<int64_t>::max())) return std::nullopt;
        return int64_t(value);
    }
    if (stored.is_number_integer()) return stored.get<int64_t>();
    if (stored.is_number_float()) {
        // Cuts toward zero: 2.9 becomes 2 and -2.9 becomes -2. Text is stricter, as parse_whole
        // refuses "2.9".
        const double cut = std::trunc(stored.get<double>());
        // 2^63 is exact in a double; anything from there on does not fit.
        constexpr double limit = 9223372036854775808.0;
        // The lower test is strict because -2^63 itself fits. Converting a number outside these
        // limits would be undefined behaviour.
        if (!std::isfinite(cut) || cut >= limit || cut < -limit) return std::nullopt;
        return int64_t(cut);
    }
    if (stored.is_string()) return parse_whole(stored.get_ref<const std::string&>());
    return std::nullopt;
}

ProcessValues coerce_float(const ParamSpec& record, const ProcessValues& stored) {
    const std::optional<double> value = as_decimal(stored);
    // NaN must be caught here, since the min and max below would turn it into the maximum.
    if (!value || std::isnan(*value)) return record.default_value;
    if (std::isinf(*value)) return *value > 0 ? record.maximum : record.minimum;
    return std::max(record.minimum, std::min(record.maximum, *value));
}

ProcessValues coerce_int(const ParamSpec& record, const ProcessValues& stored) {
    const std::optional<int64_t> value = as_whole(stored);
    if (!value) return record.default_value;
    // Fractional limits are rounded inward, so a range of 0.5 to 10.5 allows 1 to 10.
    const auto lowest = int64_t(std::ceil(record.minimum));
    const auto highest = int64_t(std::floor(record.maximum));
    return std::max(lowest, std::min(highest, *value));
}

ProcessValues coerce_choice(const ParamSpec& record, const ProcessValues& stored) {
    // An integer is matched through its label text; floating numbers, booleans and null give the
    // default at once.
    if (!stored.is_string() && !stored.is_number_integer()) return record.default_value;
    const std::string text = label_text(stored);
    const bool listed = std::find(record.choices.begin(), record.choices.end(), text) != record.choices.end();
    return listed ? ProcessValues(text) : record.default_value;
}

}  // namespace

// Values are not snapped to the record's step, and an unknown kind discards the stored value for
// the default.
ProcessValues coerce_param_value(const ParamSpec& record, const ProcessValues& stored) {
    if (record.kind == KIND_FLOAT) return coerce_float(record, stored);
    if (record.kind == KIND_INT) return coerce_int(record, stored);
    if (record.kind == KIND_CHOICE) return coerce_choice(record, stored);
    if (record.kind == KIND_BOOL) return stored.is_boolean() ? stored : record.default_value;
    return record.default_value;
}

}  // namespace pellisar
