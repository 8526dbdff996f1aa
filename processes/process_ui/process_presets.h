#pragma once
// Preset files of a process: one JSON object per preset in the process's own folder,
// holding the card's values; read back only through the process's coercion.

#include <filesystem>
#include <optional>
#include <string>

#include "nodes/plan_support/plan_types.h"
#include "process_ui/preset_paths.h"
#include "process_ui/declarations/preset_values.h"
#include "process_ui/declarations/process_declaration.h"

namespace pellisar {

// The process's preset folder: presets root / "Process" / the title made safe.
std::filesystem::path preset_dir_for(const std::filesystem::path& presets_root, const ProcessSpec& spec);

// The file a preset of that (already safe) name has in `folder`.
std::filesystem::path preset_file_in(const std::filesystem::path& folder, const std::string& name);

// The preset's name: its file name without the extension.
std::string preset_name_of(const std::filesystem::path& preset);

// Writes {"app_version", "patch_type", "process", "preset_name", "params"} to `path`,
// indented by 4, through the atomic JSON writer, creating its folder when missing.
// Raises on any failure with the error's message; an existing file then stays as it was.
void save_preset(const std::filesystem::path& path, const ProcessSpec& spec, const ProcessValues& values);

// Reads `path` (at most PRESET_FILE_MAX_BYTES of UTF-8 JSON, read_json_file) and refuses
// "could not be read ({error})" (a nesting or a number beyond the reader's bounds
// included); otherwise gives what preset_values_of gives of its object (its refusals,
// or "params" through the declaration's coercion). Never raises.
PresetLoad load_preset(const std::filesystem::path& path, const ProcessSpec& spec);

}  // namespace pellisar
