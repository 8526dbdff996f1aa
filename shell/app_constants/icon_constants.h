#pragma once
// Icon glyphs: each ICON_ entry is a glyph name of the icon font (Font Awesome 5 Free
// Solid) without its library prefix; shell/icons turns it into a tinted icon.

namespace pellisar {

// The icon font shipped below the resource folder.
inline constexpr char ASSET_ICON_FONT[] = "assets/fonts/fa-solid-900.ttf";
inline constexpr char ICON_FONT_FAMILY[] = "Font Awesome 5 Free";

// The log views' glyphs (ICON_PIN, ICON_DETACH, ICON_CLEAR, ICON_COPY, ICON_SAVE) are
// kept with the log's constants in services_constants.h.

// Node window header and the open-file bar.
inline constexpr char ICON_NODE_CLOSE[] = "times";

// Main toolbar, first row.
inline constexpr char ICON_MENU[] = "bars";
inline constexpr char ICON_LOG[] = "terminal";
inline constexpr char ICON_MAP[] = "map";
inline constexpr char ICON_PROJECT_NEW[] = "file";
inline constexpr char ICON_PROJECT_OPEN[] = "file-import";
inline constexpr char ICON_PROJECT_SAVE[] = "save";
inline constexpr char ICON_PROJECT_SAVE_AS[] = "file-export";
inline constexpr char ICON_AUDIO_OPEN[] = "folder-open";
inline constexpr char ICON_RECORD[] = "circle";
inline constexpr char ICON_REWIND[] = "step-backward";
inline constexpr char ICON_PLAY[] = "play";
inline constexpr char ICON_STOP[] = "square";
inline constexpr char ICON_LOOP[] = "retweet";
inline constexpr char ICON_INFO[] = "info-circle";

// Save All: a badge glyph stacked over a base glyph, the badge scaled and shifted by
// fractions of the icon's size.
inline constexpr char ICON_SAVE_ALL_BASE[] = "save";
inline constexpr char ICON_SAVE_ALL_BADGE[] = "plus-circle";
inline constexpr double ICON_SAVE_ALL_BADGE_SCALE = 0.55;
struct IconOffset {
    double x;
    double y;
};
inline constexpr IconOffset ICON_SAVE_ALL_BADGE_OFFSET = {0.3, 0.3};

// Main toolbar, second row: modes, then the edit and process buttons.
inline constexpr char ICON_FOCUS_MODE[] = "expand";
inline constexpr char ICON_SNAP_ZERO[] = "magnet";
inline constexpr char ICON_UNDO[] = "undo";
inline constexpr char ICON_REDO[] = "redo";
inline constexpr char ICON_CUT[] = "cut";
inline constexpr char ICON_PASTE[] = "paste";
inline constexpr char ICON_DELETE[] = "trash-alt";
inline constexpr char ICON_TRIM[] = "crop-alt";
inline constexpr char ICON_SELECT_ALL[] = "object-group";
inline constexpr char ICON_NORMALIZE[] = "arrows-alt-v";
inline constexpr char ICON_GAIN[] = "volume-up";
inline constexpr char ICON_FADE_IN[] = "angle-double-up";
inline constexpr char ICON_FADE_OUT[] = "angle-double-down";
inline constexpr char ICON_KILL_DC[] = "grip-lines";
inline constexpr char ICON_REVERSE[] = "backward";
inline constexpr char ICON_SILENCE[] = "volume-mute";

}  // namespace pellisar
