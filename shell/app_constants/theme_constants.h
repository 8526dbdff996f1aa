#pragma once
// Theme files, the tooltip look of the application style sheet, and the bounds a theme
// value must keep to be accepted.

#include <cstdint>

namespace pellisar {

inline constexpr char DEFAULT_THEME_NAME[] = "Talvenmark Default";
inline constexpr char THEME_FILE_SUFFIX[] = ".json";

// Outside input: a theme file larger than this is refused unread, and one folder scan
// reads at most this many theme files.
inline constexpr std::int64_t THEME_FILE_MAX_BYTES = 1024 * 1024;
inline constexpr int THEME_SCAN_MAX_FILES = 1000;

// Ranges a theme value must lie in; outside them the member is skipped.
inline constexpr int THEME_ALPHA_MIN = 0;
inline constexpr int THEME_ALPHA_MAX = 255;
inline constexpr int THEME_RADIUS_MIN = 0;
inline constexpr int THEME_RADIUS_MAX = 64;
inline constexpr double THEME_LINE_WIDTH_MAX = 16.0;
inline constexpr int THEME_FONT_ROLE_MAX_CHARS = 128;

// Font role values with a meaning of their own; anything else names a family.
inline constexpr char FONT_ROLE_SYSTEM[] = "system";
inline constexpr char FONT_ROLE_SYSTEM_MONO[] = "system-mono";

// Font files registered from the Fonts folders.
inline constexpr char FONT_FILE_SUFFIX_TTF[] = ".ttf";
inline constexpr char FONT_FILE_SUFFIX_OTF[] = ".otf";
inline constexpr std::int64_t FONT_FILE_MAX_BYTES = 64 * 1024 * 1024;  // refused unread above this

inline constexpr int TOOLTIP_PADDING_V = 4;
inline constexpr int TOOLTIP_PADDING_H = 6;
inline constexpr int TOOLTIP_BORDER_RADIUS = 4;

}  // namespace pellisar
