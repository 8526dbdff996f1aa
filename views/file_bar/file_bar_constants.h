#pragma once
// Constants of the open-file bar: the strip between the toolbar and the views with one
// pill per open document.

namespace pellisar {

inline constexpr int FILE_BAR_HEIGHT = 26;      // fixed height of the strip, pixels
inline constexpr int FILE_BAR_PAD_X = 10;       // left and right margins of the row of pills
inline constexpr int FILE_BAR_SPACING = 2;      // between pills
inline constexpr int FILE_BAR_TAB_PAD_X = 10;   // a pill's left margin; its right one is half
inline constexpr int FILE_BAR_TAB_GAP = 4;      // between a pill's name and its close button
inline constexpr int FILE_BAR_CLOSE_ICON = 8;   // close glyph, pixels square
inline constexpr int FILE_BAR_CLOSE_BOX = 14;   // close button, pixels square
inline constexpr int FILE_BAR_FONT_PX = 11;     // pill names, bold
inline constexpr int FILE_BAR_PILL_RADIUS = 4;
inline constexpr int FILE_BAR_CLOSE_RADIUS = 3;
inline constexpr int FILE_BAR_NAME_PAD_Y = 2;   // name padding at top and bottom
inline constexpr int FILE_BAR_SCROLL_BAR_HEIGHT = 4;  // thin, so the pills keep their height
inline constexpr int FILE_BAR_PILLS_PER_TURN = 16;     // new pills built in one event-loop turn
inline constexpr int FILE_BAR_REVEAL_MARGIN = 50;      // kept in view beside the current pill

// A dirty document's name gains the mark, its tooltip the suffix; a close button's
// tooltip is the prefix followed by the name.
inline constexpr char FILE_BAR_DIRTY_MARK[] = "*";
inline constexpr char FILE_BAR_DIRTY_TOOLTIP_SUFFIX[] = " — unsaved changes";
inline constexpr char FILE_BAR_CLOSE_TOOLTIP_PREFIX[] = "Close ";

}  // namespace pellisar
