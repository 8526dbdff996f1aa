#pragma once
// Reading one theme file, and turning one "colors" member into a themable value.

#include <QString>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <variant>

#include "app_constants/palette.h"

namespace pellisar {

struct ThemeFile {
    QString name;                   // "theme_name"
    nlohmann::ordered_json colors;  // "colors", an object, members in the file's order
};

// The file is no theme (a list, a text, an object without "theme_name" or "colors"):
// skipped without a message.
struct NotATheme {};

// The file could not be used; `reason` completes "Failed to load theme {file}: ".
struct ThemeFileError {
    std::string reason;
};

using ThemeFileResult = std::variant<ThemeFile, NotATheme, ThemeFileError>;

// Reads and checks one theme file: at most THEME_FILE_MAX_BYTES, UTF-8 JSON nested at
// most JSON_MAX_DEPTH deep (parse_outside_json), "theme_name" a text and "colors" an
// object.
// Cost: one read of the file and one parse.
ThemeFileResult read_theme_file(const std::filesystem::path& path);

// The value a "colors" member gives an entry of that kind, or why it cannot give one:
// colours and font roles take a text, the numeric entries a number. Ranges are checked
// by set_themable.
std::variant<ThemableValue, QString> theme_member_value(ThemableKind kind, const nlohmann::ordered_json& value);

}  // namespace pellisar
