#pragma once
// Finds the theme files of the shipped and the user's Themes folders and applies one
// theme over the default palette. GUI thread only.
//
// A theme file is a UTF-8 JSON object with a text "theme_name" and an object "colors"
// mapping themable entry names (palette.h) to values. Only the themable entries can be
// set; a value of the wrong kind or out of range is skipped with a WARN line, so a theme
// can never change an address, a path or any other constant.

#include <QString>

#include <map>
#include <nlohmann/json.hpp>
#include <vector>

#include "app_constants/palette.h"
#include "common/log_fn.h"

class QWidget;

namespace pellisar {

class ThemeManager {
public:
    // Either folder may be empty (absent); `log` may be empty. Takes the snapshot of the
    // themable entries that every apply starts from, then scans both folders.
    explicit ThemeManager(QString shipped_dir, QString user_dir = {}, LogFn log = {});

    // Rebuilds the themes map: the built-in DEFAULT_THEME_NAME, then every "*.json" file
    // below the shipped folder, then below the user folder (subfolders included, path
    // order). A later file of the same name replaces an earlier one; within one folder
    // the newer file wins, with a WARN line. Bad files are logged WARN and skipped.
    // Cost: reads every theme file once (each at most THEME_FILE_MAX_BYTES).
    void load_themes();

    // Resets the themable entries to the snapshot, lays the named theme over them (an
    // unknown name, compared exactly, gives DEFAULT_THEME_NAME) and gives the name
    // applied. Members naming no themable entry are ignored.
    QString apply_theme(const QString& name);

    // The application style sheet from the current palette (see app_stylesheet.h).
    QString theme_qss() const;
    // Sets theme_qss() as the widget's own style sheet.
    void apply_theme_stylesheet(QWidget* top_level) const;

    // Names of the known themes, sorted; whether a theme of exactly that name is known.
    std::vector<QString> theme_names() const;
    bool has_theme(const QString& name) const;

private:
    void load_folder(const QString& folder);
    void warn(const std::string& message) const;

    QString _shipped_dir;
    QString _user_dir;
    LogFn _log;
    ThemableValues _defaults;
    std::map<QString, nlohmann::ordered_json> _themes;  // name to the theme's "colors"
};

}  // namespace pellisar
