#pragma once
// Constants of the log model and its console views: the line limit, the time stamp,
// the window and view layout and the views' own glyphs. The levels of a line are the
// application's (services_constants.h).

namespace pellisar {

inline constexpr int LOG_MAX_LINES = 10000;
inline constexpr char LOG_TIME_FORMAT[] = "yyyy-MM-dd HH:mm:ss";  // Qt's spelling of %Y-%m-%d %H:%M:%S
inline constexpr int LOG_WINDOW_W = 800;
inline constexpr int LOG_WINDOW_H = 400;
inline constexpr int LOG_VIEW_MARGIN = 8;
inline constexpr int LOG_VIEW_SPACING = 6;
inline constexpr int LOG_BUTTON_ROW_SPACING = 8;
inline constexpr char ICON_PIN[] = "thumbtack";
inline constexpr char ICON_DETACH[] = "external-link-alt";
inline constexpr char ICON_CLEAR[] = "times-circle";

}  // namespace pellisar
