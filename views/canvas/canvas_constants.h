#pragma once
// Constants of the canvas and the focus view: the scene, the zoom ladder, the node
// windows' picture cache, drops and the watermark.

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

}  // namespace pellisar
