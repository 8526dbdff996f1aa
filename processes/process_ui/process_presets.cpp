#include "process_ui/process_presets.h"

#include <exception>
#include <string_view>

#include "helpers_app/json_file.h"
#include "process_ui/preset_constants.h"
#include "version/app_version.h"

namespace pellisar {

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

constexpr char KEY_APP_VERSION[] = "app_version";
constexpr char KEY_PATCH_TYPE[] = "patch_type";
constexpr char KEY_PROCESS[] = "process";
constexpr char KEY_PRESET_NAME[] = "preset_name";
constexpr char KEY_PARAMS[] = "params";

// Null, "", [] and {}: a "process" that names nothing.
bool is_empty_value(const Json& value) {
    if (value.is_string()) return value.get_ref<const std::string&>().empty();
    return value.is_null() || ((value.is_array() || value.is_object()) && value.empty());
}

// A text as it is, anything else as its JSON text; either way only its start.
std::string value_text(const Json& value) {
    return value.is_string() ? shown_prefix(value.get_ref<const std::string&>()) : shown_json(value);
}

std::optional<std::string> refusal(const Json& root, const ProcessSpec& spec) {
    if (!root.is_object() || !root.contains(KEY_PARAMS) || !root[KEY_PARAMS].is_object())
        return std::string("has no 'params' field");
    if (root.contains(KEY_PATCH_TYPE)) {
        const Json& type = root[KEY_PATCH_TYPE];
        if (!type.is_null() && !(type.is_string() && type.get<std::string>() == PRESET_FILE_TYPE))
            return std::string("is not a process preset");
    }
    if (root.contains(KEY_PROCESS)) {
        const Json& process = root[KEY_PROCESS];
        if (!is_empty_value(process) && !(process.is_string() && process.get<std::string>() == spec.key))
            return "belongs to '" + value_text(process) + "'";
    }
    return std::nullopt;
}

}  // namespace

fs::path preset_dir_for(const fs::path& presets_root, const ProcessSpec& spec) {
    return presets_root / PRESET_DIR_PROCESS / fs::path(sanitize_name(spec.title));
}

fs::path preset_file_in(const fs::path& folder, const std::string& name) {
    return folder / fs::path(name + PRESET_EXT);
}

std::string preset_name_of(const fs::path& preset) { return preset.stem().string(); }

void save_preset(const fs::path& path, const ProcessSpec& spec, const ProcessValues& values) {
    if (path.has_parent_path()) fs::create_directories(path.parent_path());
    Json root = Json::object();
    root[KEY_APP_VERSION] = get_app_version();
    root[KEY_PATCH_TYPE] = PRESET_FILE_TYPE;
    root[KEY_PROCESS] = spec.key;
    root[KEY_PRESET_NAME] = preset_name_of(path);
    root[KEY_PARAMS] = values;
    atomic_json_dump(path, root, JSON_FILE_INDENT);
}

PresetLoad load_preset(const fs::path& path, const ProcessSpec& spec) {
    Json root;
    try {
        root = read_json_file(path, PRESET_FILE_MAX_BYTES);
    } catch (const std::exception& exc) {
        return {std::nullopt, std::string("could not be read (") + exc.what() + ")"};
    }
    if (std::optional<std::string> reason = refusal(root, spec)) return {std::nullopt, *reason};
    return {spec.coerce(root[KEY_PARAMS]), {}};
}

}  // namespace pellisar
