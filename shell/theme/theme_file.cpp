/*
 * Sorts a file into one of three results: a theme, not a theme, or an error with its reason.
 * read_theme_file gets the bytes from read_capped, parses them and checks the shape;
 * theme_member_value later converts the colour members one at a time, so one bad member does not
 * cost the whole theme.
 */
#include "theme/theme_file.h"

#include <fstream>
#include <iterator>

#include "app_constants/theme_constants.h"
#include "helpers_app/json_file.h"

namespace pellisar {

namespace {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

// Gives the bytes, or none with `error` set. The size is checked before the buffer is allocated,
// so an oversized file costs no memory.
std::optional<std::string> read_capped(const fs::path& path, std::string& error) {
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    if (ec) {
        error = ec.message();
        return std::nullopt;
    }
    if (size > static_cast<std::uintmax_t>(THEME_FILE_MAX_BYTES)) {
        error = "the file is larger than " + std::to_string(THEME_FILE_MAX_BYTES) + " bytes";
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "the file cannot be opened";
        return std::nullopt;
    }
    std::string bytes;
    bytes.resize(static_cast<std::size_t>(size));
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A file that shrank after its size was taken gives fewer bytes, so the buffer is cut to what
    // arrived. Such a short read sets the end and fail flags but not bad(), and so is not an error
    // here.
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    if (in.bad()) {
        error = "the file cannot be read";
        return std::nullopt;
    }
    return bytes;
}

}  // namespace

ThemeFileResult read_theme_file(const fs::path& path) {
    std::string error;
    const auto bytes = read_capped(path, error);
    if (!bytes) return ThemeFileError{error};
    json document;
    try {
        document = parse_outside_json(*bytes);
    } catch (const JsonReadError& exc) {
        return ThemeFileError{"the file " + exc.problem()};
    }
    if (document.is_array() || document.is_string()) return NotATheme{};
    if (!document.is_object()) return ThemeFileError{"the top level is not an object"};
    const auto name = document.find("theme_name");
    const auto colors = document.find("colors");
    // A missing key is tested before the types: {"theme_name": 5} is silently no theme, while
    // {"theme_name": 5, "colors": {}} is an error.
    if (name == document.end() || colors == document.end()) return NotATheme{};
    if (!name->is_string()) return ThemeFileError{"\"theme_name\" is not a text"};
    if (!colors->is_object()) return ThemeFileError{"\"colors\" is not an object"};
    return ThemeFile{QString::fromStdString(name->get<std::string>()), std::move(*colors)};
}

// Only the half of ThemableValue that the kind uses is filled; the other stays empty or 0.0. Whole
// numbers count as numbers, so 3 becomes 3.0.
std::variant<ThemableValue, QString> theme_member_value(ThemableKind kind, const json& value) {
    switch (kind) {
        case ThemableKind::Color:
        case ThemableKind::FontRole:
            if (!value.is_string()) return QStringLiteral("expected a text");
            return ThemableValue{QString::fromStdString(value.get<std::string>()), 0.0};
        case ThemableKind::Radius:
        case ThemableKind::LineWidth:
        case ThemableKind::Alpha:
            if (!value.is_number()) return QStringLiteral("expected a number");
            return ThemableValue{QString(), value.get<double>()};
    }
    return QStringLiteral("unknown kind of entry");
}

}  // namespace pellisar
