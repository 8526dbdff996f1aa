/*
 * Makes typed names fit for use as file names and works out where a preset lies in the Presets
 * tree. Names are handled as whole code points, so cutting never splits a character.
 * presets_root_of works on the path text alone, while is_factory_preset consults the disk to
 * follow links.
 */
#include "process_ui/preset_paths.h"

#include <QChar>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <system_error>
#include <vector>

#include "process_ui/preset_constants.h"

namespace pellisar {

namespace {

constexpr std::u32string_view UNSAFE_CHARS = U"<>:\"/\\|?*";

bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

bool is_unsafe(char32_t c) { return is_control(c) || UNSAFE_CHARS.find(c) != std::u32string_view::npos; }

bool is_strippable(char32_t c) { return c == U'.' || c == U' ' || QChar::isSpace(c); }

std::int64_t utf8_length(char32_t c) {
    if (c < 0x80) return 1;
    if (c < 0x800) return 2;
    if (c < 0x10000) return 3;
    return 4;
}

std::u32string strip(const std::u32string& text) {
    const auto first = std::find_if_not(text.begin(), text.end(), is_strippable);
    // The backward search stops at the first kept character, so text made only of dots and blanks
    // gives an empty string.
    const auto last = std::find_if_not(text.rbegin(), std::make_reverse_iterator(first), is_strippable).base();
    return std::u32string(first, last);
}

// With a limit of 250 bytes, 84 characters of three bytes each (252) are cut to 83, which take
// 249.
std::u32string cut_to_bytes(const std::u32string& text, std::int64_t max_bytes) {
    std::int64_t bytes = 0;
    size_t end = 0;
    while (end < text.size() && bytes + utf8_length(text[end]) <= max_bytes) bytes += utf8_length(text[end++]);
    return text.substr(0, end);
}

// Each fallback runs only if the step before it failed, since absolute clears the error when it
// succeeds. The parts of a path that do not exist are kept as text.
std::filesystem::path resolved(const std::filesystem::path& path) {
    std::error_code error;
    std::filesystem::path out = std::filesystem::weakly_canonical(path, error);
    if (error) out = std::filesystem::absolute(path, error).lexically_normal();
    if (error) out = path.lexically_normal();
    // "a/b/" and "a/b" name the same folder.
    if (!out.has_filename() && out.has_parent_path()) out = out.parent_path();
    return out;
}

}  // namespace

std::string sanitize_name(std::string_view text) {
    std::u32string name = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toStdU32String();
    std::replace_if(name.begin(), name.end(), is_unsafe, U'_');
    // The first strip keeps leading blanks from using up the byte limit. The second is needed
    // because the cut can leave a dot or blank at the end.
    name = strip(cut_to_bytes(strip(name), PRESET_NAME_BYTES_MAX));
    if (name.empty()) return PRESET_NAME_FALLBACK;
    return QString::fromStdU32String(name).toStdString();
}

// Expects a folder two levels below the root: "Presets/Process/eq/" loses its trailing slash, then
// two steps up give "Presets".
std::filesystem::path presets_root_of(const std::filesystem::path& preset_dir) {
    std::filesystem::path dir = preset_dir.lexically_normal();
    if (!dir.has_filename()) dir = dir.parent_path();
    return dir.parent_path().parent_path();
}

std::filesystem::path factory_root_of(const std::filesystem::path& presets_root) {
    return presets_root / PRESET_FACTORY_DIRNAME;
}

// Both paths are resolved first, so a link into a factory folder counts as factory. With root "/P"
// (two parts), "/P/a.json" has three parts and fails, while "/P/Factory/a.json" has four and
// passes. The factory folder may sit at any depth below the root, and the file's own name is not
// compared.
bool is_factory_preset(const std::filesystem::path& path, const std::filesystem::path& presets_root) {
    const std::filesystem::path preset = resolved(path);
    const std::filesystem::path root = resolved(presets_root);
    const std::vector<std::filesystem::path> inner(preset.begin(), preset.end());
    const std::vector<std::filesystem::path> outer(root.begin(), root.end());
    // At least one folder between the root and the file.
    if (inner.size() < outer.size() + 2 || !std::equal(outer.begin(), outer.end(), inner.begin())) return false;
    return std::any_of(inner.begin() + static_cast<std::ptrdiff_t>(outer.size()), inner.end() - 1,
                       [](const std::filesystem::path& folder) { return folder == PRESET_FACTORY_DIRNAME; });
}

}  // namespace pellisar
