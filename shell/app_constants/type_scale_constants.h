#pragma once
// Type and icon scale shared by the shell and the views, in pixels.

namespace pellisar {

inline constexpr int FONT_SIZE_SMALL = 11;  // dim labels, card notes
inline constexpr int FONT_SIZE_BODY = 12;   // log views, readouts, card fields

inline constexpr int ICON_SIZE_XS = 12;  // node header
inline constexpr int ICON_SIZE_SM = 14;  // transport buttons
inline constexpr int ICON_SIZE_MD = 16;  // toolbar and log-view buttons
inline constexpr int ICON_SIZE_LG = 18;  // the toolbar's About button

inline constexpr int BTN_SIZE_SQ = 30;  // side of a square tool button

}  // namespace pellisar
