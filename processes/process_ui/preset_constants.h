#pragma once
// Constants of the process presets: their folder and file, the row on every process
// card that saves, loads and deletes them.

#include <cstdint>
#include <string_view>

namespace pellisar {

// Folder and file.
inline constexpr char PRESET_DIR_PROCESS[] = "Process";       // below the user's Presets folder
inline constexpr char PRESET_EXT[] = ".json";
inline constexpr char PRESET_FILE_TYPE[] = "process_preset";  // the file's "patch_type"
// The keys of a preset file's object.
inline constexpr char PRESET_KEY_APP_VERSION[] = "app_version";
inline constexpr char PRESET_KEY_PATCH_TYPE[] = "patch_type";
inline constexpr char PRESET_KEY_PROCESS[] = "process";
inline constexpr char PRESET_KEY_PRESET_NAME[] = "preset_name";
inline constexpr char PRESET_KEY_PARAMS[] = "params";
inline constexpr char PRESET_FACTORY_DIRNAME[] = "Factory";   // below the user's Presets folder
inline constexpr char PRESET_NAME_FALLBACK[] = "Untitled";    // a name with nothing safe left
inline constexpr std::int64_t PRESET_FILE_MAX_BYTES = 1024 * 1024;  // a values map is a few hundred bytes
// Bytes of a preset name: the common file systems take 255 bytes per name, the
// extension included.
inline constexpr std::int64_t PRESET_NAME_BYTES_MAX =
    255 - static_cast<std::int64_t>(std::string_view(PRESET_EXT).size());

// The preset row.
inline constexpr int PRESET_BTN_MIN_W = 150;
inline constexpr int PRESET_ROW_SPACING = 6;
inline constexpr char PRESET_EMPTY_LABEL[] = "(No presets)";
inline constexpr char PRESET_DEFAULT_LABEL[] = "Preset";
inline constexpr char PRESET_NAME_PLACEHOLDER[] = "Preset name\u2026";

}  // namespace pellisar
