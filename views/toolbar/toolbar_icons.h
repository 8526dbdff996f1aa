#pragma once
// The main toolbar's icon glyphs: glyph names of the icon font (see icon_constants.h).

#include "app_constants/icon_constants.h"

namespace pellisar {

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
