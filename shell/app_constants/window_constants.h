#pragma once
// Constants of the main window, its tool host and log dock, the application style and
// the hosted editor's state saving.

namespace pellisar {

// Application style: Fusion, with tooltips waking up after this delay.
inline constexpr int TOOLTIP_DELAY_MS = 2000;

// Main window layout.
inline constexpr int MAIN_MARGINS = 8;         // central widget, every side
inline constexpr int MAIN_SPACING = 8;         // between the tool host and the docked log
inline constexpr int TOOL_HOST_SPACING = 6;    // between the status line and the tool area
inline constexpr int LOG_DOCK_HEIGHT_PX = 150;
inline constexpr int APP_LAYOUT_WIDTH = 1200;  // default and smallest size, before scaling
inline constexpr int APP_LAYOUT_HEIGHT = 700;
inline constexpr double MIN_SIZE_SCALE = 1.0;

// Window title: project name, "*" when the layout changed, app name, version, channel.
inline constexpr char WINDOW_TITLE_FMT[] = "{project}{dirty} — {app} {version}{channel}";
inline constexpr char WINDOW_TITLE_UNTITLED[] = "Untitled";
inline constexpr char WINDOW_TITLE_DIRTY_MARK[] = "*";

// The label that names the editor's constructor in a tool-error report.
inline constexpr char TOOL_CONSTRUCTOR_LABEL[] = "PellisarTool constructor";

}  // namespace pellisar
