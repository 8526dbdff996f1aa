#pragma once
// Where presets live and what their files are called: the name rule for file names,
// the Presets folder's layout and the factory rule.

#include <filesystem>
#include <string>
#include <string_view>

namespace pellisar {

// A file-system-safe name, never empty: each of < > : " / \ | ? * and each control
// character (U+0000 to U+001F, U+007F to U+009F) becomes "_"; white space, dots and
// blanks are stripped from both ends; the rest is cut to PRESET_NAME_BYTES_MAX bytes
// on a character boundary and stripped again, so it never ends in a blank or a dot;
// nothing left gives "Untitled". Bytes that are not UTF-8 count as U+FFFD.
// Cost: linear in the text.
std::string sanitize_name(std::string_view text);

// The Presets folder that a process's preset folder (Presets/Process/{title}) lies in.
std::filesystem::path presets_root_of(const std::filesystem::path& preset_dir);

// The folder the shell mirrors the shipped factory presets into: Presets/Factory.
std::filesystem::path factory_root_of(const std::filesystem::path& presets_root);

// True when `path` lies inside a folder named exactly "Factory" anywhere below
// `presets_root`: the factory folder the shell mirrors into, or one inside a process's
// preset folder (Presets/Process/Gain/Factory/x.json); links and "." or ".." resolved
// (the parts that do not exist compared as written). Only the part below the Presets
// folder counts: a "Factory" further up the absolute path (a user folder below a folder
// of that name) does not make a preset a factory one. Never raises.
bool is_factory_preset(const std::filesystem::path& path, const std::filesystem::path& presets_root);

}  // namespace pellisar
