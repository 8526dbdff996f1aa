#pragma once
// Constants of the canvas, the focus view and the node context menus: the scene, the
// zoom ladder, drops, the watermark and the node menu's display rows. The node menu's
// command rows come from the operation table (processes/operations/operation_table.h).

#include <array>

#include "app_constants/services_constants.h"

namespace pellisar {

// Scene of the canvas: a fixed square, centred on (CANVAS_CENTER, CANVAS_CENTER).
inline constexpr double CANVAS_SIZE = 20000.0;
inline constexpr double CANVAS_CENTER = 10000.0;

// Zoom ladder: the view's scale is ZOOM_STEP to the power of the level.
inline constexpr double ZOOM_STEP = 1.2;
inline constexpr int ZOOM_MIN = -10;
inline constexpr int ZOOM_MAX = 5;
inline constexpr int ZOOM_INITIAL = -3;          // the launch framing
inline constexpr double FIT_MARGIN_DEFAULT = 0.12;  // of the content's longer side
inline constexpr int MARQUEE_MIN_PX = 5;         // a smaller band is a click: zoom out one rung

// The pictures the node windows keep of their chrome and footer controls, for the whole
// process, in KiB: at the default size and zoom a few hundred windows in one view, so a
// pile of them repaints from the pictures instead of drawing every window again.
inline constexpr int CANVAS_PIXMAP_CACHE_KB = 256 * 1024;

// Each further WAV file of one drop lands this many scene units right and down.
inline constexpr double NODE_DROP_CASCADE_PX = 30.0;

// The logo behind the canvas, fixed in the viewport.
inline constexpr int WATERMARK_SIZE = 600;
inline constexpr double WATERMARK_OPACITY = 0.04;

// Waveform time zoom asked for by the focus view's zoom keys (per step).
inline constexpr double WF_TIME_ZOOM_STEP = 1.25;

// The node menu's "Display" rows: label and time mode.
struct TimeModeLabel {
    const char* label;
    const char* mode;
};
inline constexpr std::array<TimeModeLabel, 2> TIME_MODE_LABELS = {{
    {"Time", TIME_MODE_HMS},
    {"Samples", TIME_MODE_SAMPLES},
}};

}  // namespace pellisar
