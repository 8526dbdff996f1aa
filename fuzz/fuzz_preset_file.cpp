// libFuzzer target for the preset reader: the input as a preset file's text, parsed as
// outside JSON, then its object read for every process of the operation table as a
// preset load reads it. Any input gives JSON or a JsonReadError, and for each process
// either the values or the reason for refusing them; anything else escaping is a crash.
// Values are complete (exactly the declaration's keys, in its order) and valid: the
// declaration's coercion keeps them as they are.

#include <cstdint>
#include <string_view>
#include <vector>

#include "helpers_app/json_file.h"
#include "operations/operation_table.h"
#include "process_ui/declarations/level_catalogue.h"
#include "process_ui/declarations/preset_values.h"

using namespace pellisar;
using Json = nlohmann::ordered_json;

namespace {

const std::vector<const ProcessSpec*>& fuzz_specs() {
    static const std::vector<const ProcessSpec*> specs = [] {
        std::vector<const ProcessSpec*> out = {&NEW_AUDIO_SPEC};
        for (const OperationRow& row : operation_table())
            if (row.spec) out.push_back(row.spec);
        return out;
    }();
    return specs;
}

std::vector<std::string> fuzz_keys(const ProcessValues& values) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : values.items()) keys.push_back(key);
    return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Json root;
    try {
        root = parse_outside_json(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const JsonReadError&) {
        return 0;
    }
    for (const ProcessSpec* spec : fuzz_specs()) {
        const PresetLoad load = preset_values_of(root, *spec);
        if (load.values.has_value() == !load.reason.empty()) __builtin_trap();
        if (!load.values) continue;
        if (fuzz_keys(*load.values) != fuzz_keys(spec->defaults())) __builtin_trap();
        if (spec->coerce(*load.values) != *load.values) __builtin_trap();
    }
    return 0;
}
