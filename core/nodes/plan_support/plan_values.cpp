/*
 * Typed readers over a planner's JSON values map. Each goes through find_value, which folds every
 * form of absence into a null pointer, then checks the JSON type before converting, so that a
 * wrong kind ends in refuse() rather than in the JSON library's own type error.
 */
#include "nodes/plan_support/plan_values.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>

namespace pellisar {
namespace {

// The pointer aims into `values` itself and is valid only while that map lives unchanged.
const ProcessValues* find_value(const ProcessValues& values, std::string_view key) {
    if (!values.is_object()) return nullptr;
    const auto it = values.find(std::string(key));
    if (it == values.end() || it->is_null()) return nullptr;
    return &*it;
}

[[noreturn]] void refuse(std::string_view label, std::string_view key, std::string_view kind) {
    throw std::invalid_argument(std::string(label) + ": \"" + std::string(key) + "\" must be " + std::string(kind));
}

}  // namespace

void raise_unknown_kind(std::string_view kind, std::string_view label) {
    throw std::invalid_argument(std::string(label) + ": unknown process kind \"" + std::string(kind) + "\"");
}

// JSON booleans are not numbers here, so true is refused instead of read as 1.
double value_number(const ProcessValues& values, std::string_view key, double fallback, std::string_view label) {
    const ProcessValues* v = find_value(values, key);
    if (!v) return fallback;
    if (!v->is_number()) refuse(label, key, "a number");
    const double number = v->get<double>();
    if (!std::isfinite(number)) refuse(label, key, "a finite number");
    return number;
}

std::string value_text(const ProcessValues& values, std::string_view key, std::string_view fallback,
                       std::string_view label) {
    const ProcessValues* v = find_value(values, key);
    if (!v) return std::string(fallback);
    if (!v->is_string()) refuse(label, key, "a text");
    return v->get<std::string>();
}

// Any non-zero number counts as true, such as 0.5 or −1; the text "true" is refused. The last call
// never returns, so no path leaves without a value.
bool value_flag(const ProcessValues& values, std::string_view key, bool fallback, std::string_view label) {
    const ProcessValues* v = find_value(values, key);
    if (!v) return fallback;
    if (v->is_boolean()) return v->get<bool>();
    if (v->is_number()) return v->get<double>() != 0.0;
    refuse(label, key, "a flag");
}

std::optional<std::vector<int>> value_index_list(const ProcessValues& values, std::string_view key,
                                                 std::string_view label) {
    const ProcessValues* v = find_value(values, key);
    if (!v) return std::nullopt;
    if (!v->is_array()) refuse(label, key, "a list of channel indices");
    std::vector<int> list;
    list.reserve(v->size());
    for (const ProcessValues& entry : *v) {
        // This tests how the number is stored, not its value: 2 passes, 2.0 is refused.
        if (!entry.is_number_integer()) refuse(label, key, "a list of channel indices");
        // Large unsigned values are caught before the signed read below, which would wrap them:
        // 2^64 − 5 would arrive as −5 and pass the range test. The −1 keeps the entry's place, so
        // the list stays as long as the array.
        if (entry.is_number_unsigned() && entry.get<uint64_t>() > uint64_t{std::numeric_limits<int>::max()}) {
            list.push_back(-1);
            continue;
        }
        const auto index = entry.get<int64_t>();
        const bool fits = index >= std::numeric_limits<int>::min() && index <= std::numeric_limits<int>::max();
        list.push_back(fits ? static_cast<int>(index) : -1);
    }
    return list;
}

std::string channel_count_text(int64_t n) { return std::to_string(n) + (n == 1 ? " channel" : " channels"); }

}  // namespace pellisar
