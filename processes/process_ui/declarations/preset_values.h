#pragma once
// What a preset file's object gives a process: its values through the declaration's
// coercion, or why the object is no preset of that process. No Qt: the preset's reader
// and the fuzzer both go through it.

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "process_ui/declarations/process_declaration.h"

namespace pellisar {

// The values of a preset file, or why it was refused.
struct PresetLoad {
    std::optional<ProcessValues> values;  // coerced by the declaration: complete and valid
    std::string reason;                   // empty exactly when `values` is set
};

// Refuses, in this order: "has no 'params' field" (no object, or "params" no object),
// "is not a process preset" (a "patch_type" other than "process_preset"), "belongs to
// '{process}'" (a non-empty "process" other than the declaration's key, quoted by at
// most its first JSON_SHOWN_VALUE_MAX_CHARS bytes, shown_prefix). Otherwise gives
// "params" through the declaration's coercion, so a preset that no longer fits degrades
// to defaults instead of failing. Never raises. Cost: one coercion.
PresetLoad preset_values_of(const nlohmann::ordered_json& root, const ProcessSpec& spec);

}  // namespace pellisar
