#pragma once
// The registry of settings: every key the settings file may hold, in file order, with
// its kind, its default and, for whole numbers, its range. The keys are named in
// settings_keys.h.

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace pellisar {

enum class SettingKind {
    Text,          // a text
    OptionalText,  // a text or null
    Flag,          // a boolean
    WholeNumber,   // a whole number, within the setting's range when it has one
    TextList,      // a list of texts
    Object,        // a JSON object of open-ended values
};

struct SettingSpec {
    std::string key;
    SettingKind kind;
    nlohmann::ordered_json default_value;
    std::optional<long long> min;  // WholeNumber only
    std::optional<long long> max;
};

// The 25 registered settings in their file order. Built once; cost O(1) afterwards.
const std::vector<SettingSpec>& setting_registry();

// The registry entry of a registered key, or null for an unregistered one. Cost: O(registry).
const SettingSpec* find_setting(const std::string& key);

// What a stored value reads as under its spec.
struct CoercedSetting {
    enum class Outcome { Kept, Clamped, Filtered, WrongKind };
    nlohmann::ordered_json value;  // the value to hold: the original, repaired, or the default
    Outcome outcome;
};

// Keeps a value of the right kind; a whole number outside its range is clamped, a real
// number is rounded (ties to even) first; non-text entries of a text list are dropped;
// a value of another kind gives the default.
CoercedSetting coerce_setting(const SettingSpec& spec, const nlohmann::ordered_json& value);

}  // namespace pellisar
