/*
 * Keeps a map from theme name to its "colors" object and lays one theme at a time over the
 * themable palette entries. load_themes fills the map folder by folder through load_folder, and
 * apply_theme resets the palette to the snapshot and sets the members one by one. Loading changes
 * no palette entry and applying sets no style sheet, so a theme shows in a window only after
 * apply_theme and then apply_theme_stylesheet.
 */
#include "theme/theme_manager.h"

#include <QFile>
#include <QWidget>

#include <algorithm>
#include <filesystem>
#include <utility>

#include "app_constants/app_constants.h"
#include "common/printable_name.h"
#include "theme/app_stylesheet.h"
#include "theme/theme_file.h"

namespace pellisar {

namespace {

namespace fs = std::filesystem;

fs::path to_path(const QString& text) { return fs::path(QFile::encodeName(text).toStdString()); }

// A theme file's bare name, and a theme's name from inside one, as a line quotes them.
std::string bare_name(const fs::path& path) { return printable_name(path); }

std::string shown_theme_name(const QString& name) { return escaped_controls(name.toStdString()); }

bool is_theme_file_name(const fs::path& path) {
    // Exact suffix: "x.JSON" is not a theme file.
    const std::string name = path.filename().string();
    const std::string suffix = THEME_FILE_SUFFIX;
    // The length test must come first: for a name shorter than the suffix the subtraction would
    // wrap around.
    return name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Theme files below `folder`, sorted by path component by component; nothing when the
// folder is missing or its listing fails. Directory links are not followed.
std::vector<fs::path> theme_files_below(const fs::path& folder) {
    std::vector<fs::path> files;
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return files;
    fs::recursive_directory_iterator it(folder, fs::directory_options::none, ec);
    if (ec) return files;
    // A failed increment(ec) turns the iterator into the end iterator, so the loop may stop
    // without reaching its own check. The check after the loop catches that; without it a partial
    // list would pass for a complete one.
    for (; it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (ec) return {};
        // Has its own error code, so an entry whose type cannot be read is skipped and does not
        // discard the listing.
        std::error_code type_ec;
        if (it->is_regular_file(type_ec) && is_theme_file_name(it->path())) files.push_back(it->path());
    }
    if (ec) return {};
    std::sort(files.begin(), files.end());
    return files;
}

// The file that currently supplies a theme name in the folder being read; `modified` is none when
// its time could not be read.
struct Holder {
    fs::path path;
    std::optional<fs::file_time_type> modified;
};

std::optional<fs::file_time_type> modified_time(const fs::path& path) {
    std::error_code ec;
    const auto time = fs::last_write_time(path, ec);
    if (ec) return std::nullopt;
    return time;
}

}  // namespace

// The snapshot is taken here, so the manager must be built before anything changes a themable
// entry, or the changed values become the defaults.
ThemeManager::ThemeManager(QString shipped_dir, QString user_dir, LogFn log)
    : _shipped_dir(std::move(shipped_dir)),
      _user_dir(std::move(user_dir)),
      _log(std::move(log)),
      _defaults(themable_values()) {
    load_themes();
}

void ThemeManager::load_themes() {
    _themes.clear();
    // The default theme is an empty object, so applying it leaves the snapshot as it is. A theme
    // file with the same name replaces it.
    _themes.emplace(QString::fromLatin1(DEFAULT_THEME_NAME), nlohmann::ordered_json::object());
    load_folder(_shipped_dir);
    load_folder(_user_dir);
}

void ThemeManager::load_folder(const QString& folder) {
    if (folder.isEmpty()) return;
    std::vector<fs::path> files = theme_files_below(to_path(folder));
    if (files.size() > static_cast<std::size_t>(THEME_SCAN_MAX_FILES)) {
        warn("Theme folder " + folder.toStdString() + " holds " + std::to_string(files.size()) +
             " theme files; reading only the first " + std::to_string(THEME_SCAN_MAX_FILES) + ".");
        // The list is already sorted, so the same files are kept on each run.
        files.resize(THEME_SCAN_MAX_FILES);
    }
    // Starts empty for each folder, so a user theme replaces a shipped one of the same name
    // whatever their dates, and without a warning.
    std::map<QString, Holder> holders;  // this folder only
    for (const fs::path& file : files) {
        ThemeFileResult result = read_theme_file(file);
        if (auto* error = std::get_if<ThemeFileError>(&result)) {
            warn("Failed to load theme " + bare_name(file) + ": " + error->reason);
            continue;
        }
        auto* theme = std::get_if<ThemeFile>(&result);
        if (!theme) continue;
        const Holder incoming{file, modified_time(file)};
        if (auto held = holders.find(theme->name); held != holders.end()) {
            const Holder& holder = held->second;
            const std::string quoted = "Theme name collision: '" + shown_theme_name(theme->name) + "' — ";
            // The incoming file loses only when both times are known and its own is strictly
            // earlier. With equal or unknown times the file later in path order wins.
            if (incoming.modified && holder.modified && *incoming.modified < *holder.modified) {
                warn(quoted + bare_name(file) + " is older than " + bare_name(holder.path) +
                     "; keeping the newer file.");
                continue;
            }
            warn(quoted + bare_name(file) + " replaces older " + bare_name(holder.path) + ".");
        }
        // The holder moves on with the colours, so a third file of the same name is compared with
        // the current winner.
        holders[theme->name] = incoming;
        _themes[theme->name] = std::move(theme->colors);
    }
}

QString ThemeManager::apply_theme(const QString& name) {
    const QString applied = has_theme(name) ? name : QString::fromLatin1(DEFAULT_THEME_NAME);
    // Without this reset, entries the new theme does not mention would keep the previous theme's
    // values. The at() below always finds its theme, since load_themes puts the default back right
    // after clearing the map.
    restore_themable(_defaults);
    for (const auto& [member, value] : _themes.at(applied).items()) {
        const auto id = find_themable(member);
        if (!id) continue;
        auto converted = theme_member_value(themable_kind(*id), value);
        // Filled either by a value of the wrong JSON type or by set_themable; either way only this
        // member is reported and the loop goes on.
        std::optional<QString> refusal;
        if (auto* reason = std::get_if<QString>(&converted)) {
            refusal = *reason;
        } else {
            refusal = set_themable(*id, std::get<ThemableValue>(converted));
        }
        if (refusal) {
            warn("Theme '" + shown_theme_name(applied) + "': skipped " + member + " (" + refusal->toStdString() + ").");
        }
    }
    return applied;
}

// The namespace is needed: a bare theme_qss() would find this member and call itself without end.
QString ThemeManager::theme_qss() const { return pellisar::theme_qss(); }

void ThemeManager::apply_theme_stylesheet(QWidget* top_level) const { pellisar::apply_theme_stylesheet(top_level); }

// The map's order is case-sensitive, so "Zed" comes before "amber".
std::vector<QString> ThemeManager::theme_names() const {
    std::vector<QString> names;
    names.reserve(_themes.size());
    for (const auto& entry : _themes) names.push_back(entry.first);
    return names;
}

bool ThemeManager::has_theme(const QString& name) const { return _themes.contains(name); }

void ThemeManager::warn(const std::string& message) const { log_if(_log, message, LOG_LEVEL_WARN); }

}  // namespace pellisar
