#pragma once
// Layout, texts and command keys of the main toolbar. Sizes in pixels.

namespace pellisar {

struct Margins {
    int left;
    int top;
    int right;
    int bottom;
};

inline constexpr Margins TOOLBAR_MARGINS = {5, 5, 5, 5};
inline constexpr int TOOLBAR_ROW_SPACING = 4;
inline constexpr int SEP_SPACING = 5;  // on each side of a separator
inline constexpr int TIME_DISPLAY_WIDTH = 120;
inline constexpr int SLIDER_WIDTH = 100;

// Keys of the toolbar alone: the editor maps them to its undo and redo.
inline constexpr char EDIT_ACTION_UNDO[] = "__undo__";
inline constexpr char EDIT_ACTION_REDO[] = "__redo__";

inline constexpr char TIME_TEXT_INITIAL[] = "0:00:00.000";
inline constexpr char RECORD_TOOLTIP[] = "Record to the end of the focused file";
inline constexpr char PLAY_TOOLTIP[] = "Play Transport";
inline constexpr char STOP_TOOLTIP[] = "Stop Transport";
inline constexpr char VOL_TOOLTIP_PREFIX[] = "Master Volume: ";

}  // namespace pellisar
