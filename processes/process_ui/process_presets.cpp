/*
 * Maps a process and a preset name to a file, and writes and reads that file as JSON. Saving wraps
 * the values with identifying fields, and loading passes the parsed root to preset_values_of
 * together with the declaration.
 */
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

}  // namespace

fs::path preset_dir_for(const fs::path& presets_root, const ProcessSpec& spec) {
    return presets_root / PRESET_DIR_PROCESS / fs::path(sanitize_name(spec.title));
}

fs::path preset_file_in(const fs::path& folder, const std::string& name) {
    // The extension is appended as text because replace_extension would turn "Gain 1.5" into "Gain
    // 1" before adding it.
    return folder / fs::path(name + PRESET_EXT);
}

std::string preset_name_of(const fs::path& preset) { return preset.stem().string(); }

void save_preset(const fs::path& path, const ProcessSpec& spec, const ProcessValues& values) {
    if (path.has_parent_path()) fs::create_directories(path.parent_path());
    Json root = Json::object();
    root[PRESET_KEY_APP_VERSION] = get_app_version();
    root[PRESET_KEY_PATCH_TYPE] = PRESET_FILE_TYPE;
    root[PRESET_KEY_PROCESS] = spec.key;
    // The stored name is taken from the file name, so the two agree at the time of saving.
    root[PRESET_KEY_PRESET_NAME] = preset_name_of(path);
    root[PRESET_KEY_PARAMS] = values;
    atomic_json_dump(path, root, JSON_FILE_INDENT);
}

PresetLoad load_preset(const fs::path& path, const ProcessSpec& spec) {
    Json root;
    try {
        root = read_json_file(path, PRESET_FILE_MAX_BYTES);
    } catch (const std::exception& exc) {
        // A read failure becomes a result without values plus a reason, so callers must check for
        // values before using them.
        return {std::nullopt, std::string("could not be read (") + exc.what() + ")"};
    }
    return preset_values_of(root, spec);
}

}  // namespace pellisar
