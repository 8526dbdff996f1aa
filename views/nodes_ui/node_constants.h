#pragma once
// Constants of the node window: its default and smallest size, the fixed geometry of
// body, shadow, grip and readout, the chrome metrics at scale 1 (scaled with the
// window's height) and the header texts; the readout's channel names are core's. The
// corner radius is themable and lives in palette.h.

#include <array>

#include "common/core_constants.h"

#include "app_constants/services_constants.h"
#include "app_constants/type_scale_constants.h"

namespace pellisar {

// Size in scene units; every size request is raised to the minimum.
inline constexpr double NODE_DEFAULT_W = 720.0;
inline constexpr double NODE_DEFAULT_H = 260.0;
inline constexpr double NODE_MIN_W = 320.0;
inline constexpr double NODE_MIN_H = 160.0;

// Fixed geometry (not scaled).
inline constexpr double NODE_BORDER_WIDTH = 2.0;
inline constexpr double NODE_RESIZE_GRIP_PX = 12.0;
inline constexpr int NODE_SHADOW_BLUR = 15;  // blur radius and halo around the body
inline constexpr double NODE_SHADOW_Y_OFFSET = 6.0;
inline constexpr int NODE_SHADOW_ALPHA = 160;
inline constexpr double NODE_READOUT_GAP = 12.0;   // between scroll bar and readout
inline constexpr double NODE_READOUT_MIN_W = 56.0; // smallest readout in the last resort
inline constexpr double NODE_HEADER_GRADIENT_H = 32.0;  // the header at the largest scale
inline constexpr int NODE_HEADER_LIGHTER = 130;          // Qt lighter() factor at the top
inline constexpr int NODE_HEADER_BUSY_DARKER = 150;      // Qt darker() factor while busy

// Chrome scale: height / NODE_CHROME_SCALE_REF, clamped.
inline constexpr double NODE_CHROME_SCALE_REF = 260.0;
inline constexpr double NODE_CHROME_SCALE_MIN = 1.0;
inline constexpr double NODE_CHROME_SCALE_MAX = 2.0;

// Chrome metrics at scale 1, multiplied by the scale and rounded (ties to even).
inline constexpr double NODE_HEADER_HEIGHT = 16.0;
inline constexpr double NODE_FOOTER_HEIGHT = 16.0;
inline constexpr double NODE_FOOTER_GAP = 6.0;  // waveform to footer, slider to scroll bar
inline constexpr double NODE_BODY_PAD = 6.0;
inline constexpr double NODE_HEADER_CELL_W = 30.0;
inline constexpr double NODE_TITLE_LEFT_PAD = 10.0;
inline constexpr double NODE_ZOOM_SLIDER_W = 110.0;
inline constexpr double NODE_TITLE_FONT_PX = 10.0;
inline constexpr double NODE_META_FONT_PX = 10.0;
// Scaled without rounding.
inline constexpr double NODE_READOUT_PAD = 10.0;
inline constexpr double NODE_SCROLL_MIN_W = 44.0;
inline constexpr double NODE_SCROLL_HARD_MIN_W = 24.0;
inline constexpr double NODE_HEADER_MARGIN = 5.0;      // right of the cells
inline constexpr double NODE_META_TITLE_GAP = 10.0;    // between meta text and title
inline constexpr double NODE_META_MAX_SHARE = 0.55;    // of the width, for the meta text

// Stacking: the active node is raised above the others.
inline constexpr double Z_NODE = 0.0;
inline constexpr double Z_NODE_ACTIVE = 1.0;
inline constexpr double Z_NODE_FOOTER = 1.0;  // footer proxies above the node's children

inline constexpr char NODE_TIME_MODE_DEFAULT[] = "hms";
inline constexpr std::array<const char*, 2> TIME_MODES = {TIME_MODE_HMS, TIME_MODE_SAMPLES};

// Header and footer texts.
inline constexpr char NODE_LOADING_SUFFIX[] = " (loading\u2026)";
inline constexpr char NODE_DIRTY_MARK[] = "*";
inline constexpr char SCAN_STATUS_FMT[] = "Scanning\u2026 {pct}%";
inline constexpr double NODE_SCAN_MIN_STEP = 0.005;  // smaller progress repaints nothing
inline constexpr char NODE_SAVE_TIP_CLEAN[] = "Saved";
inline constexpr char NODE_SAVE_TIP_DIRTY[] = "Save \u2014 unsaved changes";
inline constexpr char NODE_SAVE_TIP_UNTITLED[] = "Save As\u2026 \u2014 not yet saved to disk";
inline constexpr char NODE_ZOOM_TIP_INITIAL[] = "Time zoom \u2014 whole file \u2194 individual samples";
inline constexpr char NODE_ZOOM_TIP_FMT[] = "Time zoom {ratio} (frames per pixel : pixels per frame)";
inline constexpr char NODE_SCROLL_TIP[] = "Scroll the visible range";
inline constexpr char NODE_META_SEPARATOR[] = " \u00b7 ";
inline constexpr char NODE_READOUT_SEPARATOR[] = " \u00b7 ";

}  // namespace pellisar
