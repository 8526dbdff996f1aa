/*
 * Checks that a parsed object is a preset of the given process and, when it is, hands its
 * parameters to the declaration's coercion. The checks come first because the coercion accepts
 * anything and would turn a foreign file into plain defaults.
 */
#include "process_ui/declarations/preset_values.h"

#include "helpers_app/json_file.h"
#include "process_ui/preset_constants.h"

namespace pellisar {
namespace {

using Json = nlohmann::ordered_json;

// Null, "", [] and {}: a "process" that names nothing.
bool preset_value_empty(const Json& value) {
    if (value.is_string()) return value.get_ref<const std::string&>().empty();
    return value.is_null() || ((value.is_array() || value.is_object()) && value.empty());
}

// A text as it is, anything else as its JSON text; either way only its start.
std::string preset_value_text(const Json& value) {
    return value.is_string() ? shown_prefix(value.get_ref<const std::string&>()) : shown_json(value);
}

std::optional<std::string> refusal(const Json& root, const ProcessSpec& spec) {
    // The tests run left to right, so at() is reached just for a key that exists and cannot throw.
    if (!root.is_object() || !root.contains(PRESET_KEY_PARAMS) || !root.at(PRESET_KEY_PARAMS).is_object())
        return std::string("has no 'params' field");
    if (root.contains(PRESET_KEY_PATCH_TYPE)) {
        const Json& type = root.at(PRESET_KEY_PATCH_TYPE);
        // A missing or null type passes, so a file that states no type is still accepted.
        if (!type.is_null() && !(type.is_string() && type.get<std::string>() == PRESET_FILE_TYPE))
            return std::string("is not a process preset");
    }
    if (root.contains(PRESET_KEY_PROCESS)) {
        const Json& process = root.at(PRESET_KEY_PROCESS);
        // False and 0 are not empty, so they are refused like a foreign name.
        if (!preset_value_empty(process) && !(process.is_string() && process.get<std::string>() == spec.key))
            return "belongs to '" + preset_value_text(process) + "'";
    }
    return std::nullopt;
}

}  // namespace

PresetLoad preset_values_of(const Json& root, const ProcessSpec& spec) {
    if (std::optional<std::string> reason = refusal(root, spec)) return {std::nullopt, *reason};
    return {spec.coerce(root.at(PRESET_KEY_PARAMS)), {}};
}

}  // namespace pellisar
